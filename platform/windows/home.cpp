/*
 * Chooses the home for a run: an empty device option gives the simulated one, and any other value
 * gives a device home whose callback opens the COM port, builds the home over it and hands the
 * port over.
 */
#include "platform/windows/home.h"

#include "platform/program/device_home.h"
#include "platform/program/sim_home.h"
#include "platform/windows/comm_port.h"

namespace zed::windows {

std::unique_ptr<program::Home> make_home(const program::HostOptions& options,
                                         const ComPortName& port, host::Clock& clock,
                                         std::string& error) {
  if (options.device.empty()) return program::make_sim_home(options, clock);
  return program::make_device_home(
      options, clock, error,
      [&](host::TraceLog* trace, std::string& why) -> std::unique_ptr<program::DeviceHome> {
        std::unique_ptr<CommPort> comm = CommPort::open(port, why);
        if (!comm) return nullptr;
        auto home = std::make_unique<program::DeviceHome>(*comm, port.name, comm->found_registers(),
                                                          options.command_tail, clock, trace);
        // Read while comm still holds the port: the move below leaves it null, though the home's
        // reference stays good.
        home->set_discarded_at_open(comm->discarded_at_open());
        if (!home->take_device(std::move(comm), why)) return nullptr;
        return home;
      });
}

}  // namespace zed::windows
