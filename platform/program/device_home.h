// zed --device PATH: the simulated PC with one UART, at the port the arguments name, whose far
// side is the real serial device. The driver runs unchanged on the same board, 8259 and vector
// table as on the simulated PC; every other port reads 0xFF.
//
// A device that fails in the middle of the run (an I/O error, a hang-up, output that never
// leaves) ends the run at the next port access or wait, with exit code 1 and before the
// program can report the command as sent; after_run then writes the one line that says why.
//
// Each OS program makes it from its options over its own opener of the device (a tty,
// posix/tty_home.h; a COM port, windows/home.h):
//
//   if (!options.device.empty()) return make_device_home(options, clock, error, open);
#pragma once

#include <stdint.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/device_line.h"
#include "platform/device/line_control.h"
#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/host/trace.h"
#include "platform/program/home.h"
#include "platform/program/options.h"
#include "platform/sim/board.h"
#include "platform/sim/uart8250.h"

namespace zed::program {

// The exit status of a run whose device failed.
constexpr int kDeviceFailureExit = 1;

// What the hook utility reads from a command tail, found the way it finds it.
enum class ArgumentsFault {
  kNone,   // a port and an IRQ it can use
  kEmpty,  // nothing: the help screen at once
  kPort,   // no port it can use: the prompt, then the help screen
  kIrq,    // a port, but no IRQ it can use: the same
};
struct ArgumentsReading {
  ArgumentsFault fault = ArgumentsFault::kEmpty;
  uint16_t base = 0;  // with kNone
  int irq = 0;        // as read, with kNone and kIrq (9 for I9)
};
ArgumentsReading read_arguments(const std::string& command_tail);
// The port and IRQ the hook utility will read from this command tail; false when it would
// show the help screen instead.
bool port_named_by(const std::string& command_tail, uint16_t& base, int& irq);

// Whether the utility will find the letter X in this command tail and ask for the hook back on:
// it reads the tail up to the first CR or NUL, letters raised.
bool asks_for_on_hook(const std::string& command_tail);

class DeviceHome;
// A home's own way of opening its device for a run (a tty on POSIX, a COM port on Windows):
// the home over it with `trace` (may be null), or nullptr with `error` set.
using DeviceOpener =
    std::function<std::unique_ptr<DeviceHome>(host::TraceLog* trace, std::string& error)>;
// The home for --device over `open`, with --trace on standard error when asked for; nullptr
// with `error` set when the device cannot be used. Arguments that lead to the help screen leave
// the device unopened: nullptr without an error, an empty bus.
std::unique_ptr<Home> make_device_home(const HostOptions& options, host::Clock& clock,
                                       std::string& error, const DeviceOpener& open);

class DeviceHome final : public Home {
 public:
  // Over any line control (a test's double); `found` as the device was found. No UART when
  // the command tail names no port.
  DeviceHome(device::LineControl& control, const std::string& name,
             const device::FoundRegisters& found, const std::string& command_tail,
             host::Clock& clock, host::TraceLog* trace);
  ~DeviceHome() override;

  // Takes the device that `control` is, to put back and let go in release(), before anything
  // more is written. False with `error` set when the line has failed already (reading its modem
  // lines): the caller then drops the home, which lets the device go as found.
  bool take_device(std::unique_ptr<device::LineControl> device, std::string& error);

  host::Machine& machine() override { return guard_; }
  // Puts the modem lines back as found when the run ended with the port still open (the
  // program's own close already left them as it defines) and closes a device that an opener
  // handed over, letting go of its lock. The machine is not used after this.
  void release() override;
  // release(), then a failure on standard error.
  void after_run() override;
  // The account of the line from the modem's side: what was sent and what came back, the
  // answer, the modem lines as left; without --keep-dtr the note on &D2 modems.
  void write_account(std::FILE* out, const HostOptions& options, int run_code) const override;
  bool port_taken() const override { return board_.main_line_ports().base() != 0; }
  LineResult result() const override;
  const line::LineRecord& record() const { return line_.record(); }
  const line::LineRecord* line_record() const override { return &line_.record(); }
  line::VcdTimes line_times() const override { return line::VcdTimes::kDevice; }

  // Bytes that were waiting in the device at its open and were dropped, for the account.
  void set_discarded_at_open(uint64_t bytes) { discarded_at_open_ = bytes; }

  bool failed() const { return line_.failed(); }
  const std::string& failure() const { return line_.failure(); }
  // The device-backed UART, nullptr when the command tail names no port.
  const sim::Uart8250* uart() const { return uart_ ? &*uart_ : nullptr; }
  sim::Board& board() { return board_; }

  // What ends the run when the device fails; by default the run in progress ends with
  // kDeviceFailureExit. Tests replace it.
  void on_failure(std::function<void()> action) { guard_.action = std::move(action); }

 private:
  // Stands in front of the machine and ends the run as soon as the line has failed.
  // The run ends only after a main-line access, read, write, STI or console wait, never from
  // inside a handler's, so no frame of the machine is left half done.
  struct Guard final : host::ForwardingMachine {
    static constexpr host::WatchedCalls kWatched{0,
                                                 host::calls(host::MachineCall::kIn) |
                                                     host::calls(host::MachineCall::kOut) |
                                                     host::calls(host::MachineCall::kInterruptsOn) |
                                                     host::calls(host::MachineCall::kService),
                                                 false};
    Guard() : ForwardingMachine(nullptr, kWatched) {}

    const device::DeviceLine* line = nullptr;
    std::function<void()> action;
    bool ended = false;

    using ForwardingMachine::set_inner;
    void after(const host::MachineCall& call) override;
  };

  void restore_lines();
  std::string heading() const;
  std::string end_state() const;

  host::Clock& clock_;

  std::unique_ptr<device::LineControl> tty_;  // the device, when a home's opener made this home
  device::LineControl& control_;
  device::FoundRegisters found_;
  device::DeviceLine line_;
  sim::Board board_;
  std::optional<sim::Uart8250> uart_;
  std::optional<host::TracingMachine> tracing_;
  Guard guard_;
  bool lines_restored_ = false;
  bool lines_put_back_ = false;  // the run ended with the port open: the lines went back
  bool lines_unknown_ = false;   // they were to go back, but did not or the device is gone
  bool released_ = false;
  uint64_t discarded_at_open_ = 0;
};

}  // namespace zed::program
