// The POSIX side of --device: a tty opened, locked and read as found (tty_device.h), behind
// the device home.
#include <cstdio>

#include "platform/device/tty_device.h"
#include "platform/host/printable.h"
#include "platform/line/uart8250_regs.h"
#include "platform/posix/device_home.h"

namespace zed::posix {

namespace {
// The divisor and LCR are worked out from the frame in the settings as found, and the MCR from the
// modem lines where the tty has them.
FoundRegisters registers_found(const TtyDevice& tty) {
  // MCR has to start at 0 because the lines are ORed in: DTR up with RTS down ends as MCR_DTR
  // alone.
  FoundRegisters found{0, 0, 0};
  Frame frame = frame_of(tty.found_settings());
  registers_for_frame(frame, found.divisor, found.lcr);
  if (tty.has_modem_lines()) {
    const int lines = tty.found_modem_lines();
    if (lines & modem_line::kDtr) found.mcr |= ns8250::MCR_DTR;
    if (lines & modem_line::kRts) found.mcr |= ns8250::MCR_RTS;
  } else {
    // Lines that are not there read as Linux leaves a freshly opened device: both up.
    found.mcr = ns8250::MCR_DTR | ns8250::MCR_RTS;
  }
  return found;
}
}  // namespace

std::unique_ptr<HostMachine> make_device_machine(const HostOptions& options, host::Clock& clock,
                                                 std::string& error) {
  // The callback holds options and clock by reference, so both must outlive it.
  return make_device_machine(options, clock, error, [&](host::TraceLog* trace, std::string& why) {
    return DeviceHome::open(options.device, options.command_tail, clock, trace, why,
                            lock_directory());
  });
}

std::unique_ptr<DeviceHome> DeviceHome::open(const std::string& path,
                                             const std::string& command_tail, host::Clock& clock,
                                             host::TraceLog* trace, std::string& error,
                                             const std::string& lock_directory) {
  std::unique_ptr<TtyDevice> tty = TtyDevice::open(path, lock_directory, error);
  if (!tty) return nullptr;
  // The name as messages, the trace and the account show it: one line, whatever it holds.
  const std::string shown = host::printable(path);
  for (const std::string& warning : tty->warnings())
    std::fprintf(stderr, "zed: warning: %s: %s\n", shown.c_str(), warning.c_str());
  FoundRegisters found = registers_found(*tty);
  auto home = std::make_unique<DeviceHome>(*tty, shown, found, command_tail, clock, trace);
  home->set_discarded_at_open(tty->discarded_at_open());
  if (!home->take_device(std::move(tty), error)) return nullptr;
  return home;
}

}  // namespace zed::posix
