/*
 * Turns a serial device into the home a run works with. The device is opened and locked first,
 * then the settings and modem lines it was found with are translated into UART register values.
 * The home is built around those values, and only then takes ownership of the device. A failure at
 * either the open or the handover gives nullptr, with the cause in the caller's error string.
 */
#include "platform/posix/tty_home.h"

#include <cstdio>

#include "platform/host/printable.h"
#include "platform/posix/tty_device.h"
#include "serial/uart_regs.h"

namespace zed::posix {

namespace {
device::FoundRegisters registers_found(const TtyDevice& tty) {
  device::FoundRegisters found{0, 0, 0};
  device::Frame frame = frame_of(tty.found_settings());
  device::registers_for_frame(frame, found.divisor, found.lcr);
  if (tty.has_modem_lines()) {
    // The mcr bits start clear, so DTR up with RTS down gives MCR_DTR alone. The home later raises
    // the lines whose bits are set and lowers the others.
    const int lines = tty.found_modem_lines();
    if (lines & device::modem_line::kDtr) found.mcr |= uart::MCR_DTR;
    if (lines & device::modem_line::kRts) found.mcr |= uart::MCR_RTS;
  } else {
    // Lines that are not there read as Linux leaves a freshly opened device: both up.
    found.mcr = uart::MCR_DTR | uart::MCR_RTS;
  }
  return found;
}
}  // namespace

std::unique_ptr<program::Home> make_tty_home(const program::HostOptions& options,
                                             host::Clock& clock, std::string& error) {
  // A command tail that names no usable port also gives nullptr, but with the error string
  // untouched and the device never opened.
  return program::make_device_home(options, clock, error,
                                   [&](host::TraceLog* trace, std::string& why) {
                                     return open_tty_home(options.device, options.command_tail,
                                                          clock, trace, why, lock_directory());
                                   });
}

std::unique_ptr<program::DeviceHome> open_tty_home(const std::string& path,
                                                   const std::string& command_tail,
                                                   host::Clock& clock, host::TraceLog* trace,
                                                   std::string& error,
                                                   const std::string& lock_directory) {
  std::unique_ptr<TtyDevice> tty = TtyDevice::open(path, lock_directory, error);
  if (!tty) return nullptr;
  // The name as messages, the trace and the account show it: one line, whatever it holds.
  const std::string shown = host::printable(path);
  for (const std::string& warning : tty->warnings())
    std::fprintf(stderr, "zed: warning: %s: %s\n", shown.c_str(), warning.c_str());
  device::FoundRegisters found = registers_found(*tty);
  auto home = std::make_unique<program::DeviceHome>(*tty, shown, found, command_tail, clock, trace);
  home->set_discarded_at_open(tty->discarded_at_open());
  // The home already holds a reference to the device. Moving the unique_ptr leaves the object
  // where it is, so that reference stays good.
  if (!home->take_device(std::move(tty), error)) return nullptr;
  return home;
}

}  // namespace zed::posix
