// The POSIX side of --device: a tty opened, locked and read as found (tty_device.h), behind
// the device home.
#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/trace.h"
#include "platform/posix/tty_lock.h"
#include "platform/program/device_home.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::posix {

// The home for --device PATH (program::make_device_home over open_tty_home).
std::unique_ptr<program::Home> make_tty_home(const program::HostOptions& options,
                                             host::Clock& clock, std::string& error);

// Opens the device at `path` for a run with this command tail. nullptr with `error` set to
// one line naming the device and the cause when it cannot be used. `trace` may be null.
std::unique_ptr<program::DeviceHome> open_tty_home(
    const std::string& path, const std::string& command_tail, host::Clock& clock,
    host::TraceLog* trace, std::string& error, const std::string& lock_directory = kLockDirectory);

}  // namespace zed::posix
