// zed without --device: the run goes to the built-in simulated PC, and afterwards standard
// error gets an account of what the modem on the opened port saw.
#pragma once

#include <memory>

#include "platform/host/clock.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::program {

std::unique_ptr<Home> make_sim_home(const HostOptions& options, host::Clock& clock);

}  // namespace zed::program
