// The whole program on the simulated PC: a command tail and a scenario for the modem's side
// (scenario.h). Whatever happens on the line, the run ends in bounded virtual time with a
// documented status; once the carrier test has found DCD up no byte leaves the UART; once it
// has found DCD low the whole command goes out whatever DCD does next, and only then does the
// screen say "sent."; the 8259 mask, the vector table and every UART's registers end as found
// (the opened port's MCR low after a command).
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <string>

#include "checks.h"
#include "far_side.h"
#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_record.h"
#include "platform/program/home.h"
#include "platform/program/one_run.h"
#include "platform/program/options.h"
#include "platform/program/sim_home.h"
#include "platform/sim/pc.h"
#include "scenario.h"
#include "watch.h"

namespace {

using namespace zed;
using namespace zed::fuzz;

struct Picture {
  std::array<FarAddress, sim::Board::kVectors> vectors;
  uint8_t imr;
  sim::UartRegisters uarts[sim::kComPorts];
};

Picture picture(sim::SimulatedPc& pc) {
  Picture p{};
  for (int n = 0; n < sim::Board::kVectors; ++n)
    p.vectors[n] = pc.get_vector(static_cast<uint8_t>(n));
  p.imr = pc.pic().imr();
  for (int com = 1; com <= sim::kComPorts; ++com) p.uarts[com - 1] = pc.uart(com).registers();
  return p;
}

bool far_side_talks(const Scenario& scenario) {
  for (const ScenarioEvent& e : scenario.events) {
    if (e.kind == ScenarioEvent::kByte || e.kind == ScenarioEvent::kFlood ||
        e.kind == ScenarioEvent::kXon || e.kind == ScenarioEvent::kXoff)
      return true;
  }
  return false;
}

// Whether a byte from the computer started on this modem's line at `from` or later.
bool modem_got_bytes_from(const sim::Modem& modem, host::Nanos from) {
  for (const line::LineEvent& e : modem.record().events()) {
    if (e.kind == line::LineEvent::kTxd && e.at >= from) return true;
  }
  return false;
}

// The sim home as run_on and finish_run see it, with the watch in front of its machine.
class WatchedHome final : public program::Home {
 public:
  WatchedHome(program::Home& home, Watch& watch) : home_(home), watch_(watch) {}
  host::Machine& machine() override { return watch_; }
  void after_run() override { home_.after_run(); }
  void write_account(std::FILE* out, const program::HostOptions& options,
                     int run_code) const override {
    home_.write_account(out, options, run_code);
  }
  bool port_taken() const override { return home_.port_taken(); }
  program::LineResult result() const override { return home_.result(); }

 private:
  program::Home& home_;
  Watch& watch_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scenario scenario = read_scenario(data, size);
  if (scenario.tail.size() > 0xFFFF) return -1;
  const Road road = road_of(scenario.tail);

  // The zed program's own home and steps, with the options the scenario names.
  program::HostOptions options;
  options.command_tail = scenario.tail;
  options.carrier = scenario.carrier;
  options.check = scenario.check;
  options.keep_dtr = scenario.keep_dtr;
  options.quiet = true;
  static const char* const kProfiles[] = {"hayes", "hangup-on-dtr", "silent", "error"};
  options.modem = kProfiles[scenario.profile];
  host::VirtualClock clock;
  std::unique_ptr<program::Home> home = program::make_sim_home(options, clock);
  auto* found_pc = dynamic_cast<sim::SimulatedPc*>(&home->machine());
  if (!found_pc) fail("the simulated PC's home is not a simulated PC");
  sim::SimulatedPc& pc = *found_pc;
  uint16_t uarts[sim::kComPorts];
  for (int i = 0; i < sim::kComPorts; ++i) uarts[i] = sim::kComPortTable[i].base;
  if (refused(road, scenario.tail, &pc, uarts, sim::kComPorts)) return 0;
  pc.skip_idle_polls(true);
  const int com = road.to_port ? sim::SimulatedPc::com_at(road.base) : 0;
  std::unique_ptr<FuzzLine> line;
  if (com != 0) {
    pc.modem(com).set_flow_control(scenario.modem_flow_control);
    line = std::make_unique<FuzzLine>(pc.modem(com));
    pc.uart(com).connect(*line);
  }
  ModemScenarioCard card(scenario.events, com ? &pc.modem(com) : nullptr, line.get());
  pc.plug(card);
  const Picture before = picture(pc);

  host::ScriptedKeyboard keys(clock);
  press_keys(scenario.events, keys);
  host::NullRenderer output;
  host::HostConsole console(clock, keys, output);
  static std::vector<Seen> seen;
  Watch watch(pc, pc, clock, seen);
  // run_on installs the home's machine; the watch goes in front of it.
  WatchedHome watched(*home, watch);
  const int run_code = program::run_on(options, &watched, console);
  static std::FILE* const kNowhere = std::fopen("/dev/null", "w");
  const int status = program::finish_run(options, &watched, run_code, kNowhere, "zed",
                                         zed::host::posix::locale_charset());

  // The documented statuses: the run's own 0, or 1 for a wait that nothing ended; with
  // --check 0 answered, 2 for the help roads, 3 the carrier road, 4 sent without an answer.
  const bool stopped = !console.stopped_wait().empty();
  // The program's own exit code 1: the LCR did not read back, no UART at the port.
  const bool no_uart = console.program_failed();
  if (run_code != (stopped || no_uart ? 1 : 0)) fail("a run code the simulated PC never gives");
  const host::Screen& screen = console.screen();
  const bool says_sent = screen_shows(screen, sent_message(road));
  const bool says_carrier = screen_shows(screen, kCarrierMessage);
  check_ring();

  if (stopped && says_sent) fail("\"sent.\" after a wait was ended");
  if (!options.check && status != run_code) fail("without --check the status is not the run's");
  if (!road.to_port) {
    if (options.check && status != program::kUsageExitStatus) fail("--check on a help road not 2");
    if (!watch.seen().empty()) fail("a help road touched a port");
    if (says_sent || says_carrier) fail("a help road wrote a result line");
    return 0;
  }

  // A base that is no UART's is the empty bus (the placement rule keeps the driver off the
  // others' registers): its LCR reads FF, and nothing is sent or claimed.
  const bool uart_there = com != 0;
  if (no_uart != !uart_there) fail("no UART found at a UART, or one taken for a UART");
  if (no_uart) {
    if (says_sent || says_carrier) fail("a result line of a UART where none is");
    if (!screen_shows(screen, "No UART answers at port")) fail("no line that no UART answers");
    if (status != 1) fail("no UART, but not status 1");
    return 0;
  }
  const long test = carrier_test(watch.seen(), road.base);
  if (test < 0) fail("no carrier test before the port was closed");
  const bool carrier = watch.seen()[test].value & kDcd;
  const host::Nanos tested_at = watch.seen()[test].at;
  if (options.check && !stopped) {
    if ((carrier || !uart_there) && status != program::kCheckCarrier)
      fail("--check not 3 though no command reached a modem");
    if (!carrier && uart_there && status != program::kCheckAnswered &&
        status != program::kCheckNotAnswered)
      fail("--check after sending neither 0 nor 4");
    // A modem that answers nothing, or only ERROR, never reads as answered, unless the
    // scenario itself had the far side send words.
    if (!carrier && uart_there && scenario.profile >= 2 && !far_side_talks(scenario) &&
        status != program::kCheckNotAnswered)
      fail("--check says answered by a silent or refusing modem");
  }
  if (stopped) return 0;  // the run ended in a wait: the port is left as the wait found it
  if (carrier) {
    if (!says_carrier || says_sent) fail("DCD up at the test, but not the carrier message");
    for (int c = 1; c <= sim::kComPorts; ++c) {
      if (modem_got_bytes_from(pc.modem(c), tested_at))
        fail("a byte left a UART after DCD was found up");
    }
  } else {
    if (says_carrier) fail("DCD low at the test, but the carrier message");
    if (uart_there && line->sent() != hook_command(road)) {
      if (says_sent) fail("\"sent.\" although the command did not leave whole");
      fail("DCD low at the test, but the command did not go out whole");
    }
    if (!says_sent) fail("the sending road, but the screen does not say \"sent.\"");
  }

  // As found: the 8259, the vectors, every UART (the opened one's MCR low after a command).
  const Picture after = picture(pc);
  if (pc.pic().isr() != 0) fail("an interrupt left in service");
  if (after.imr != before.imr) fail("the 8259 mask not as found");
  for (int n = 0; n < sim::Board::kVectors; ++n) {
    if (!(after.vectors[n] == before.vectors[n])) fail("an interrupt vector not as found");
  }
  if (!uart_there) return 0;
  for (int c = 1; c <= sim::kComPorts; ++c) {
    const sim::UartRegisters& a = after.uarts[c - 1];
    const sim::UartRegisters& b = before.uarts[c - 1];
    if (a.ier != b.ier || a.lcr != b.lcr || a.divisor != b.divisor)
      fail("a UART's IER, LCR or divisor not as found");
    // After the command DTR, RTS and OUT2 end low; with --keep-dtr DTR alone stays up (the
    // pulse's drop cleared the rest of the MCR that close writes back).
    const uint8_t after_command = options.keep_dtr ? 0x01 : 0;
    const uint8_t mcr = c == com && !carrier ? after_command : b.mcr;
    if (a.mcr != mcr) fail("a UART's MCR not as the run should leave it");
  }
  return 0;
}
