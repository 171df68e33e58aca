/*
 * Runs the program against a real serial device by putting a simulated UART between them, then
 * restores the device and reports what happened. Opening reads the device's settings, seeds the
 * UART with them and stacks the board, an optional tracer and a guard, through which the program's
 * machine calls pass. The guard ends the run once the line has failed. Afterwards the modem lines
 * are settled and the device is released, while the line record stays available for the account
 * and the result.
 */
#include "platform/posix/device_home.h"

#include <cstdio>
#include <vector>

#include "app/hook.h"
#include "platform/host/line_account.h"
#include "platform/host/session.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed::posix {

namespace {
// Translates the device's settings into register values, so that the simulated UART starts out
// agreeing with the real line.
FoundRegisters registers_found(const TtyDevice& tty) {
  FoundRegisters found{0, 0, 0};
  Frame frame = frame_of(tty.found_settings());
  registers_for_frame(frame, found.divisor, found.lcr);
  if (tty.has_modem_lines()) {
    const int lines = tty.found_modem_lines();
    if (lines & modem_line::kDtr) found.mcr |= uart::MCR_DTR;
    if (lines & modem_line::kRts) found.mcr |= uart::MCR_RTS;
  } else {
    // Lines that are not there read as Linux leaves a freshly opened device: both up.
    found.mcr = uart::MCR_DTR | uart::MCR_RTS;
  }
  return found;
}

// The home together with the trace log it writes to.
class TracedDeviceHome final : public HostMachine {
 public:
  // Declared before home so that it is destroyed after it: the home holds a pointer to this log.
  std::unique_ptr<host::TraceLog> trace;
  std::unique_ptr<DeviceHome> home;

  host::Machine& machine() override { return home->machine(); }
  void after_run() override {
    trace->flush();
    home->after_run();
  }
  void write_account(std::FILE* out, const HostOptions& options, int run_code) const override {
    home->write_account(out, options, run_code);
  }
  LineResult result() const override { return home->result(); }
  const host::LineRecord* line_record() const override { return home->line_record(); }
  host::VcdTimes line_times() const override { return home->line_times(); }
};

// With no console in progress there is no run to end, and the call does nothing.
void end_run_with_failure() {
  if (host::HostConsole* console = host::current_console()) console->finish(kDeviceFailureExit);
}
}  // namespace

// Works through the program's global variables, so it must not be called while a run is using
// them. On false, base is untouched but irq may have been overwritten; use both only on true.
bool port_named_by(const std::string& command_tail, uint16_t& base, int& irq) {
  // The hook utility's own reading of its command line, on a copy; its variables are left as
  // a fresh run finds them.
  std::vector<char> text(command_tail.begin(), command_tail.end());
  if (text.size() > UINT16_MAX) return false;
  hook_state_reset();
  command_line =
      normalised_command_line(CommandTail{text.data(), static_cast<uint16_t>(text.size())});
  if (command_line.length == 0) {
    hook_state_reset();
    return false;
  }
  // TRUE is a variable here and bad_args is compared with it below, so it has to be set before
  // parsing.
  TRUE = static_cast<int16_t>(~FALSE);
  parse_arguments();
  const bool usable = bad_args != TRUE;
  // Port and IRQ are copied out before the reset puts the parser's variables back.
  const int16_t port = port_base;
  irq = irq_line;
  hook_state_reset();

  if (!usable) return false;
  // A small number indexes the table from 1, so 1 takes entry 0; anything else is the address
  // itself. Addresses from 0x8000 up are negative as int16_t and regain their value in the cast:
  // -32768 becomes 0x8000.
  base = port >= 1 && port <= kComPortCodes ? com_port_table[port - 1].base
                                            : static_cast<uint16_t>(port);
  return true;
}

std::unique_ptr<HostMachine> make_device_machine(const HostOptions& options, host::Clock& clock,
                                                 std::string& error) {
  // The help screen uses no port: leave the device alone (Linux would raise DTR on opening it).
  uint16_t base = 0;
  int irq = 0;
  if (!port_named_by(options.command_tail, base, irq)) return nullptr;
  if (!options.trace) {
    return DeviceHome::open(options.device, options.command_tail, clock, nullptr, error,
                            lock_directory());
  }
  auto traced = std::make_unique<TracedDeviceHome>();
  traced->trace = std::make_unique<host::TraceLog>(clock);
  traced->home = DeviceHome::open(options.device, options.command_tail, clock, traced->trace.get(),
                                  error, lock_directory());
  if (!traced->home) return nullptr;
  return traced;
}

std::unique_ptr<DeviceHome> DeviceHome::open(const std::string& path,
                                             const std::string& command_tail, host::Clock& clock,
                                             host::TraceLog* trace, std::string& error,
                                             const std::string& lock_directory) {
  std::unique_ptr<TtyDevice> tty = TtyDevice::open(path, lock_directory, error);
  if (!tty) return nullptr;
  if (!tty->lock_warning().empty()) {
    std::fprintf(stderr, "zed: warning: %s: %s\n", path.c_str(), tty->lock_warning().c_str());
  }
  FoundRegisters found = registers_found(*tty);
  auto home = std::make_unique<DeviceHome>(*tty, path, found, command_tail, clock, trace);
  // The home was built on a reference to this object. Moving the pointer hands over ownership
  // without moving the device, so control_ stays valid.
  home->tty_ = std::move(tty);
  if (home->failed()) {
    error = home->failure();
    // Keeps the destructor from driving modem lines on a line that has already failed.
    home->lines_restored_ = true;
    return nullptr;
  }
  return home;
}

DeviceHome::DeviceHome(LineControl& control, const std::string& name, const FoundRegisters& found,
                       const std::string& command_tail, host::Clock& clock, host::TraceLog* trace)
    : clock_(clock),
      control_(control),
      found_(found),
      line_(control, name, found, trace),
      board_(clock) {
  line_.start(clock.now());
  uint16_t base = 0;
  int irq = 0;
  // The tail is parsed again here because the home can also be built directly, without open().
  // When it names no port, the board gets no UART.
  if (port_named_by(command_tail, base, irq)) {
    sim::Uart8250::Setup setup;
    setup.lcr = found.lcr;
    setup.divisor = found.divisor;
    setup.mcr = found.mcr;
    uart_.emplace(clock, base, irq, line_, setup);
    board_.plug(*uart_);
  }
  host::Machine* inner = &board_;
  // Calls go from the guard to the tracer to the board. With the guard outermost, a traced access
  // is complete before a failure can end the run. These are pointers to members, so the home must
  // stay where it was built.
  if (trace) {
    tracing_.emplace(board_, *trace);
    if (uart_) tracing_->name_uart(uart_->base());
    inner = &*tracing_;
  }
  guard_.inner = inner;
  guard_.line = &line_;
  guard_.action = end_run_with_failure;
}

// Covers a home dropped without after_run(); after a normal end the flag makes this a no-op.
DeviceHome::~DeviceHome() {
  restore_lines();
}

void DeviceHome::restore_lines() {
  if (lines_restored_) return;
  lines_restored_ = true;
  // The program's own close has left the lines as it means them to be: as found on the
  // carrier road, low after the command. Any other end puts them back as found.
  if (!port_state.is_open || !line_.has_modem_lines()) return;
  lines_put_back_ = true;
  // Each line lands in exactly one mask: if only DTR was found up, raise holds DTR and lower holds
  // RTS.
  int raise = 0;
  int lower = 0;
  (found_.mcr & uart::MCR_DTR ? raise : lower) |= modem_line::kDtr;
  (found_.mcr & uart::MCR_RTS ? raise : lower) |= modem_line::kRts;
  control_.raise_modem_lines(raise);
  control_.lower_modem_lines(lower);
}

void DeviceHome::after_run() {
  line_.record().stop(clock_.now());
  line_.finish_trace();
  // Must come before the device is released, since control_ refers to it. The flag set inside also
  // stops the destructor from using control_ afterwards.
  restore_lines();
  // The device is put back and let go before anything is written: a standard error that has
  // gone away must not cost the device its settings or leave the lock file behind.
  tty_.reset();
  if (failed()) std::fprintf(stderr, "zed: %s\n", failure().c_str());
}

std::string DeviceHome::heading() const {
  // The frame the command went out at, else the last one the line had.
  uint16_t divisor = 0;
  uint8_t lcr = 0;
  for (const host::LineEvent& e : line_.record().events()) {
    if (e.kind == host::LineEvent::kTxd) break;
    if (e.kind == host::LineEvent::kFrame) {
      divisor = e.divisor;
      lcr = e.value;
    }
  }
  Frame frame{};
  const std::string settings =
      frame_for_registers(divisor, lcr, frame) ? frame_text(frame) : "at a rate of no device";
  // The device is the line; the UART's base and IRQ only place it inside zed.
  return "The modem on " + line_.name() + ", " + settings + ":";
}

std::string DeviceHome::end_state() const {
  // The lines were put back through control_, not through line_, so the flag is consulted before
  // line_.outputs().
  if (lines_put_back_) return "DTR and RTS back as found";
  const uint8_t outputs = line_.outputs();
  std::string text = std::string("DTR ") + (outputs & uart::MCR_DTR ? "high" : "low") + ", RTS " +
                     (outputs & uart::MCR_RTS ? "high" : "low");
  if (!line_.has_modem_lines())
    return text + " (noted only: the device has no modem-control lines)";
  const uint8_t inputs = line_.inputs();
  if (inputs != 0xFF)
    text += std::string(", DCD ") + (inputs & sim::line_input::kDcd ? "high" : "low");
  return text;
}

void DeviceHome::write_account(std::FILE* out, const HostOptions& options, int run_code) const {
  host::AccountWords words;
  words.heading = heading();
  words.unflagged_rxd = "replied";
  words.verdict = host::verdict_of(line_.record(), run_code != 0);
  words.end_state = end_state();
  if (host::command_sent(line_.record()) && !options.keep_dtr) {
    words.notes.push_back(
        "Note: a modem set to hang up when DTR drops (&D2) is back on hook now; --keep-dtr "
        "keeps it off hook.");
  }
  host::write_line_account(out, line_.record(), words);
}

LineResult DeviceHome::result() const {
  // Checked first so that an OK arriving when no command went out does not count as an answer.
  // ERROR and BUSY both give kNotAnswered.
  if (!host::command_sent(line_.record())) return LineResult::kNothingSent;
  return host::answer_in(line_.record()).kind == host::ModemAnswer::kOk ? LineResult::kAnswered
                                                                        : LineResult::kNotAnswered;
}

// A handler's access made inside a main-line call returns with depth still 1, so the check waits
// for the outer call to bring it to 0. ended is set before the action runs, so the action fires
// once even if it uses the machine again.
void DeviceHome::Guard::check() {
  if (ended || depth > 0 || !line->failed()) return;
  ended = true;
  if (action) action();
}

// depth has to drop before check(), which would otherwise see a call still in progress and never
// act.
uint8_t DeviceHome::Guard::in(uint16_t port) {
  ++depth;
  uint8_t value = inner->in(port);
  --depth;
  check();
  return value;
}

void DeviceHome::Guard::out(uint16_t port, uint8_t value) {
  ++depth;
  inner->out(port, value);
  --depth;
  check();
}

// The vector calls and interrupts_off() make no check; a failure is noticed at the next port
// access, interrupts_on() or service().
FarAddress DeviceHome::Guard::get_vector(uint8_t number) {
  return inner->get_vector(number);
}

void DeviceHome::Guard::set_vector(uint8_t number, FarAddress handler) {
  inner->set_vector(number, handler);
}

void DeviceHome::Guard::interrupts_off() {
  inner->interrupts_off();
}

// Counted like a port access, because a waiting interrupt handler can run inside this call.
void DeviceHome::Guard::interrupts_on() {
  ++depth;
  inner->interrupts_on();
  --depth;
  check();
}

void DeviceHome::Guard::service() {
  ++depth;
  inner->service();
  --depth;
  check();
}

}  // namespace zed::posix
