// zed without --device: the run goes to the built-in simulated PC, and afterwards standard
// error gets an account of what the modem on the opened port saw.
#pragma once

#include <memory>

#include "platform/host/clock.h"
#include "platform/posix/host_machine.h"
#include "platform/posix/options.h"

namespace zed::posix {

std::unique_ptr<HostMachine> make_sim_home(const HostOptions& options, host::Clock& clock);

}  // namespace zed::posix
