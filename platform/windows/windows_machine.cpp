/*
 * Makes the machine for a run from the posix homes: simulated when no device is named, otherwise
 * one over a COM port that the callback opens. A failed open or take_device makes the callback
 * return nullptr, with why passed to both for the reason.
 */
#include "platform/windows/windows_machine.h"

#include "platform/posix/device_home.h"
#include "platform/posix/sim_home.h"
#include "platform/windows/comm_port.h"

namespace zed::windows {

std::unique_ptr<posix::HostMachine> make_machine(const posix::HostOptions& options,
                                                 const ComPortName& port, host::Clock& clock,
                                                 std::string& error) {
  if (options.device.empty()) return posix::make_sim_home(options, clock);
  return posix::make_device_machine(
      options, clock, error,
      [&](host::TraceLog* trace, std::string& why) -> std::unique_ptr<posix::DeviceHome> {
        std::unique_ptr<CommPort> comm = CommPort::open(port, why);
        if (!comm) return nullptr;
        auto home = std::make_unique<posix::DeviceHome>(*comm, port.name, comm->found_registers(),
                                                        options.command_tail, clock, trace);
        home->set_discarded_at_open(comm->discarded_at_open());
        // Moving the unique_ptr leaves the CommPort at its address, so the reference given to the
        // constructor still holds.
        if (!home->take_device(std::move(comm), why)) return nullptr;
        return home;
      });
}

}  // namespace zed::windows
