// The zed program's exit status once a run has ended: the run's own code, or with --check the
// status that tells a script how the command went.
#pragma once

#include "platform/posix/host_machine.h"
#include "platform/posix/options.h"

namespace zed::posix {

// `run_code` is what the run ended with (1 when the device failed, no UART answered or a wait
// was ended);
// `machine` is null for an empty bus. The roads that open no port are the help screen's.
int exit_status(const HostOptions& options, int run_code, const HostMachine* machine);

}  // namespace zed::posix
