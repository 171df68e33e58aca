#include "platform/posix/exit_status.h"

#include "serial/port.h"

namespace zed::posix {

int exit_status(const HostOptions& options, int run_code, const HostMachine* machine) {
  if (!options.check || run_code != 0) return run_code;
  // The driver keeps the base address of the port the program opened.
  if (port_state.base_port == 0) return kUsageExitStatus;
  if (!machine) return kCheckCarrier;  // an empty bus reads as a carrier: nothing was sent
  switch (machine->result()) {
    case LineResult::kNothingSent:
      return kCheckCarrier;
    case LineResult::kAnswered:
      return kCheckAnswered;
    case LineResult::kNotAnswered:
      break;
  }
  return kCheckNotAnswered;
}

}  // namespace zed::posix
