#include "platform/program/device_home.h"

#include <cstdio>
#include <vector>

#include "app/hook.h"
#include "platform/host/session.h"
#include "platform/line/line_account.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed::program {

namespace {
// The home together with the trace log it writes to.
class TracedDeviceHome final : public Home {
 public:
  std::unique_ptr<host::TraceLog> trace;
  std::unique_ptr<DeviceHome> home;

  host::Machine& machine() override { return home->machine(); }
  void release() override { home->release(); }
  void after_run() override {
    trace->flush();
    home->after_run();
  }
  void write_account(std::FILE* out, const HostOptions& options, int run_code) const override {
    home->write_account(out, options, run_code);
  }
  bool port_taken() const override { return home->port_taken(); }
  LineResult result() const override { return home->result(); }
  const line::LineRecord* line_record() const override { return home->line_record(); }
  line::VcdTimes line_times() const override { return home->line_times(); }
  void note_run_marks(const RunMarks& marks) override { home->note_run_marks(marks); }
};

// After parse_arguments: the hexadecimal form's three digits after the first H are not all
// hexadecimal (which ends the parse before the I option is read).
bool bad_hex_digit() {
  const Text com = text_of("COM");
  const Text h = text_of("H");
  if (text_find(command_text, com) > 0) return false;
  const uint16_t p = text_find(command_text, h);
  if (p == 0 || p + 3 > command_text.length) return false;
  for (uint16_t i = p; i < p + 3; ++i) {
    const uint8_t c = command_text.at(i);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return true;
  }
  return false;
}

void end_run_with_failure() {
  if (host::HostConsole* console = host::current_console()) console->finish(kDeviceFailureExit);
}
}  // namespace

ArgumentsReading read_arguments(const std::string& command_tail) {
  ArgumentsReading reading;
  // The hook utility's own reading of its command line, on a copy; its variables are left as
  // a fresh run finds them.
  std::vector<char> text(command_tail.begin(), command_tail.end());
  if (text.size() > UINT16_MAX) return reading;
  hook_state_reset();
  command_line =
      normalised_command_line(CommandTail{text.data(), static_cast<uint16_t>(text.size())});
  if (command_line.length == 0) {
    hook_state_reset();
    reading.fault = ArgumentsFault::kEmpty;
    return reading;
  }
  TRUE = static_cast<int16_t>(~FALSE);
  parse_arguments();
  const bool usable = bad_args != TRUE;
  const int16_t port = port_base;
  reading.irq = irq_line;
  if (usable) {
    reading.fault = ArgumentsFault::kNone;
  } else if (port == 0 || (reading.irq == 0 && bad_hex_digit())) {
    reading.fault = ArgumentsFault::kPort;
  } else {
    reading.fault = ArgumentsFault::kIrq;
  }
  hook_state_reset();
  if (usable) reading.base = port_address(port);
  return reading;
}

bool port_named_by(const std::string& command_tail, uint16_t& base, int& irq) {
  const ArgumentsReading reading = read_arguments(command_tail);
  if (reading.fault != ArgumentsFault::kNone) return false;
  base = reading.base;
  irq = reading.irq;
  return true;
}

bool asks_for_on_hook(const std::string& command_tail) {
  for (char c : command_tail) {
    if (c == '\r' || c == '\0') return false;
    if (c == 'X' || c == 'x') return true;
  }
  return false;
}

std::unique_ptr<Home> make_device_home(const HostOptions& options, host::Clock& clock,
                                       std::string& error, const DeviceOpener& open) {
  // The help screen uses no port: leave the device alone (opening it may raise DTR).
  uint16_t base = 0;
  int irq = 0;
  if (!port_named_by(options.command_tail, base, irq)) return nullptr;
  if (!options.trace) return open(nullptr, error);
  auto traced = std::make_unique<TracedDeviceHome>();
  traced->trace = std::make_unique<host::TraceLog>(clock);
  traced->home = open(traced->trace.get(), error);
  if (!traced->home) return nullptr;
  return traced;
}

DeviceHome::DeviceHome(device::LineControl& control, const std::string& name,
                       const device::FoundRegisters& found, const std::string& command_tail,
                       host::Clock& clock, host::TraceLog* trace)
    : clock_(clock),
      control_(control),
      found_(found),
      line_(control, name, found, trace),
      board_(clock) {
  line_.start(clock.now());
  uint16_t base = 0;
  int irq = 0;
  if (port_named_by(command_tail, base, irq)) {
    sim::Uart8250::Setup setup;
    setup.lcr = found.lcr;
    setup.divisor = found.divisor;
    setup.mcr = found.mcr;
    uart_.emplace(clock, base, irq, line_, setup);
    board_.plug(*uart_);
  }
  host::Machine* inner = &board_;
  if (trace) {
    tracing_.emplace(board_, *trace);
    if (uart_) tracing_->name_uart(uart_->base());
    inner = &*tracing_;
  }
  guard_.set_inner(inner);
  guard_.line = &line_;
  guard_.action = end_run_with_failure;
}

bool DeviceHome::take_device(std::unique_ptr<device::LineControl> device, std::string& error) {
  tty_ = std::move(device);
  if (!failed()) return true;
  error = failure();
  lines_restored_ = true;
  return false;
}

DeviceHome::~DeviceHome() {
  restore_lines();
}

void DeviceHome::restore_lines() {
  if (lines_restored_) return;
  lines_restored_ = true;
  // The program's own close has left the lines as it means them to be: as found on the
  // carrier road, low after the command. Any other end puts them back as found.
  if (!port_status().open || !line_.has_modem_lines()) return;
  int raise = 0;
  int lower = 0;
  (found_.mcr & uart::MCR_DTR ? raise : lower) |= device::modem_line::kDtr;
  (found_.mcr & uart::MCR_RTS ? raise : lower) |= device::modem_line::kRts;
  // Tried on a device that went away too (one that hung up may still be there), but said only
  // of one that is known to be there and took both.
  const bool raised = raise == 0 || control_.raise_modem_lines(raise) == 0;
  const bool lowered = lower == 0 || control_.lower_modem_lines(lower) == 0;
  lines_put_back_ = raised && lowered && !line_.gone();
  lines_unknown_ = !lines_put_back_;
}

void DeviceHome::release() {
  if (released_) return;
  released_ = true;
  line_.record().stop(clock_.now());
  line_.finish_trace();
  restore_lines();
  // The device is put back and let go before anything is written: a standard error that has
  // gone away must not cost the device its settings or leave the lock file behind.
  tty_.reset();
}

void DeviceHome::after_run() {
  release();
  if (failed()) std::fprintf(stderr, "zed: %s\n", failure().c_str());
}

std::string DeviceHome::heading() const {
  // The frame the command went out at. Without a command, the one the program set (the line's
  // own, not the one its close put back), else the one found.
  std::vector<const line::LineEvent*> frames;
  bool sent = false;
  for (const line::LineEvent& e : line_.record().events()) {
    if (e.kind == line::LineEvent::kTxd) {
      sent = true;
      break;
    }
    if (e.kind == line::LineEvent::kFrame) frames.push_back(&e);
  }
  const line::LineEvent* used = nullptr;
  if (!frames.empty()) used = sent || frames.size() < 2 ? frames.back() : frames[1];
  const uint16_t divisor = used ? used->divisor : 0;
  const uint8_t lcr = used ? used->value : 0;
  device::Frame frame{};
  const std::string settings = device::frame_for_registers(divisor, lcr, frame)
                                   ? device::frame_text(frame)
                                   : "at a rate of no device";
  // The device is the line; the UART's base and IRQ only place it inside zed.
  return "The modem on " + line_.name() + ", " + settings + ":";
}

std::string DeviceHome::end_state() const {
  if (lines_put_back_) return "DTR and RTS back as found";
  if (line_.gone()) return "DTR and RTS unknown: " + line_.name() + " went away or hung up";
  if (lines_unknown_) return "DTR and RTS unknown: putting them back as found failed";
  const uint8_t outputs = line_.outputs();
  std::string text = std::string("DTR ") + (outputs & uart::MCR_DTR ? "high" : "low") + ", RTS " +
                     (outputs & uart::MCR_RTS ? "high" : "low");
  if (!line_.has_modem_lines()) return text + " (noted only: no modem-control lines)";
  const uint8_t inputs = line_.inputs();
  if (inputs != 0xFF)
    text += std::string(", DCD ") + (inputs & sim::line_input::kDcd ? "high" : "low");
  return text;
}

void DeviceHome::write_account(std::FILE* out, const HostOptions& options, int run_code) const {
  line::AccountWords words;
  words.heading = heading();
  words.unflagged_rxd = "replied";
  words.verdict = line::verdict_of(line_.record(), run_code != 0);
  words.end_state = end_state();
  words.key_ended_at = marks_.key_ended_at;
  words.key_ended_pauses = marks_.key_ended_pauses;
  words.discarded_at_open = discarded_at_open_;
  // After the on-hook command the modem is on hook whatever DTR does.
  if (line::command_sent(line_.record()) && !options.keep_dtr &&
      !asks_for_on_hook(options.command_tail)) {
    words.notes.push_back(
        "Note: a modem set to hang up when DTR drops (&D2) is back on hook now; --keep-dtr "
        "keeps it off hook.");
  }
  line::write_line_account(out, line_.record(), words);
}

LineResult DeviceHome::result() const {
  if (!line::command_sent(line_.record())) return LineResult::kNothingSent;
  return line::answer_in(line_.record()).kind == line::ModemAnswer::kOk ? LineResult::kAnswered
                                                                        : LineResult::kNotAnswered;
}

void DeviceHome::Guard::after(const host::MachineCall&) {
  if (ended || !line->failed()) return;
  ended = true;
  if (action) action();
}

}  // namespace zed::program
