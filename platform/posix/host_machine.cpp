#include "platform/posix/host_machine.h"

namespace zed::posix {

// No machine yet: the program runs on an empty bus.
std::unique_ptr<HostMachine> make_host_machine(const HostOptions&, host::Clock&, std::string&) {
  return nullptr;
}

}  // namespace zed::posix
