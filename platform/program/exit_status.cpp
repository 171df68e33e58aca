#include "platform/program/exit_status.h"

#include "app/hook.h"

namespace zed::program {

int exit_status(const HostOptions& options, int run_code, const Home* home) {
  if (!options.check || run_code != 0) return run_code;
  // The help screen's roads, with or without the prompt: no port was opened. The parser's
  // refusal and an empty command line are the utility's own; a port the placement rule refused
  // shows as no port the machine saw the driver take.
  if (command_line.length == 0 || bad_args != 0) return kUsageExitStatus;
  if (home && !home->port_taken()) return kUsageExitStatus;
  if (!home) return kCheckCarrier;  // an empty bus reads as a carrier: nothing was sent
  switch (home->result()) {
    case LineResult::kNothingSent:
      return kCheckCarrier;
    case LineResult::kAnswered:
      return kCheckAnswered;
    case LineResult::kNotAnswered:
      break;
  }
  return kCheckNotAnswered;
}

}  // namespace zed::program
