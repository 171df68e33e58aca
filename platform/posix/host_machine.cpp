#include "platform/posix/host_machine.h"

#include "platform/posix/device_home.h"
#include "platform/posix/sim_home.h"

namespace zed::posix {

// Without --device the run goes to the simulated PC; nothing real is touched.
std::unique_ptr<HostMachine> make_host_machine(const HostOptions& options, host::Clock& clock,
                                               std::string& error) {
  if (!options.device.empty()) return make_device_machine(options, clock, error);
  return make_sim_home(options, clock);
}

}  // namespace zed::posix
