// The zed program's exit status once a run has ended: the run's own code, or with --check the
// status that tells a script how the command went.
#pragma once

#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::program {

// `run_code` is what the run ended with (1 when the device failed, no UART answered or a wait
// was ended);
// `home` is null for an empty bus. The roads that open no port are the help screen's.
int exit_status(const HostOptions& options, int run_code, const Home* home);

}  // namespace zed::program
