// The zed program on a POSIX system: host options, the terminal or streams, one run of the
// hook utility, everything put back. main() is this and nothing more.
#pragma once

#include "platform/host/clock.h"

namespace zed::posix {

// Returns the exit status: the run's exit code, 0 for --help and --version, 2 for an unusable
// host option, 1 when the machine the options name cannot be made.
int run_zed(int argc, const char* const* argv);
// The same on `clock`: real time for the program, a virtual one for a test's child process.
int run_zed(int argc, const char* const* argv, host::Clock& clock);

}  // namespace zed::posix
