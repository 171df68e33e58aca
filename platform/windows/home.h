// The home of a run of zed.exe: the simulated PC without --device, or the device home
// (program/device_home.h) over a COM port (CommPort).
#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/program/home.h"
#include "platform/program/options.h"
#include "platform/windows/port_name.h"

namespace zed::windows {

// nullptr for an empty bus; nullptr with `error` set when the port cannot be used (busy, no
// such port, not a serial port).
std::unique_ptr<program::Home> make_home(const program::HostOptions& options,
                                         const ComPortName& port, host::Clock& clock,
                                         std::string& error);

}  // namespace zed::windows
