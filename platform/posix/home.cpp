#include "platform/posix/home.h"

#include "platform/posix/tty_home.h"
#include "platform/program/sim_home.h"

namespace zed::posix {

// Without --device the run goes to the simulated PC; nothing real is touched.
std::unique_ptr<program::Home> make_home(const program::HostOptions& options, host::Clock& clock,
                                         std::string& error) {
  if (!options.device.empty()) return make_tty_home(options, clock, error);
  return program::make_sim_home(options, clock);
}

}  // namespace zed::posix
