// The home of a run of the POSIX program, chosen from its options: the simulated PC, or the
// device home over a tty.
#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::posix {

// nullptr for an empty bus; nullptr with `error` set when the options name a home that cannot
// be made (program/home.h).
std::unique_ptr<program::Home> make_home(const program::HostOptions& options, host::Clock& clock,
                                         std::string& error);

}  // namespace zed::posix
