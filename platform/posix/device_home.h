// zed --device PATH: the simulated PC with one UART, at the port the arguments name, whose far
// side is the real serial device. The driver runs unchanged on the same board, 8259 and vector
// table as on the simulated PC; every other port reads 0xFF.
//
// A device that fails in the middle of the run (an I/O error, a hang-up, output that never
// leaves) ends the run at the next port access or wait, with exit code 1 and before the
// program can report the command as sent; after_run then writes the one line that says why.
//
// The zed program makes it from its options (make_host_machine):
//
//   if (!options.device.empty()) return make_device_machine(options, clock, error);
#pragma once

#include <stdint.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/device_line.h"
#include "platform/device/tty_control.h"
#include "platform/device/tty_lock.h"
#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/host/trace.h"
#include "platform/posix/host_machine.h"
#include "platform/posix/options.h"
#include "platform/sim/board.h"
#include "platform/sim/uart8250.h"

namespace zed::posix {

// The exit status of a run whose device failed.
constexpr int kDeviceFailureExit = 1;

// The port and IRQ the hook utility will read from this command tail, found the way it finds
// them; false when it would show the help screen instead.
bool port_named_by(const std::string& command_tail, uint16_t& base, int& irq);

// The home for --device PATH, with --trace on standard error when asked for; nullptr with
// `error` set when the device cannot be used. Arguments that lead to the help screen leave the
// device unopened: nullptr without an error, an empty bus.
std::unique_ptr<HostMachine> make_device_machine(const HostOptions& options, host::Clock& clock,
                                                 std::string& error);

class DeviceHome;
// A home's own way of opening its device for a run (a tty on POSIX, a COM port on Windows):
// the home over it with `trace` (may be null), or nullptr with `error` set.
using DeviceOpener =
    std::function<std::unique_ptr<DeviceHome>(host::TraceLog* trace, std::string& error)>;
// The same over `open`: the device left unopened for the help screen, --trace wrapped around.
std::unique_ptr<HostMachine> make_device_machine(const HostOptions& options, host::Clock& clock,
                                                 std::string& error, const DeviceOpener& open);

class DeviceHome final : public HostMachine {
 public:
  // Opens the device at `path` for a run with this command tail. nullptr with `error` set to
  // one line naming the device and the cause when it cannot be used. `trace` may be null.
  static std::unique_ptr<DeviceHome> open(const std::string& path, const std::string& command_tail,
                                          host::Clock& clock, host::TraceLog* trace,
                                          std::string& error,
                                          const std::string& lock_directory = kLockDirectory);

  // Over any line control (a test's double); `found` as the device was found. No UART when
  // the command tail names no port.
  DeviceHome(LineControl& control, const std::string& name, const FoundRegisters& found,
             const std::string& command_tail, host::Clock& clock, host::TraceLog* trace);
  ~DeviceHome() override;

  // Takes the device that `control` is, to put back and let go in release(), before anything
  // more is written. False with `error` set when the line has failed already (reading its modem
  // lines): the caller then drops the home, which lets the device go as found.
  bool take_device(std::unique_ptr<LineControl> device, std::string& error);

  host::Machine& machine() override { return guard_; }
  // Puts the modem lines back as found when the run ended with the port still open (the
  // program's own close already left them as it defines) and closes a device that open()
  // opened, letting go of its lock. The machine is not used after this.
  void release() override;
  // release(), then a failure on standard error.
  void after_run() override;
  // The account of the line from the modem's side: what was sent and what came back, the
  // answer, the modem lines as left; without --keep-dtr the note on &D2 modems.
  void write_account(std::FILE* out, const HostOptions& options, int run_code) const override;
  bool port_taken() const override { return board_.main_line_ports().base() != 0; }
  LineResult result() const override;
  const host::LineRecord& record() const { return line_.record(); }
  const host::LineRecord* line_record() const override { return &line_.record(); }
  host::VcdTimes line_times() const override { return host::VcdTimes::kDevice; }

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

    const DeviceLine* line = nullptr;
    std::function<void()> action;
    bool ended = false;

    using ForwardingMachine::set_inner;
    void after(const host::MachineCall& call) override;
  };

  void restore_lines();
  std::string heading() const;
  std::string end_state() const;

  host::Clock& clock_;

  std::unique_ptr<LineControl> tty_;  // the device, when a home's opener made this home
  LineControl& control_;
  FoundRegisters found_;
  DeviceLine line_;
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

}  // namespace zed::posix
