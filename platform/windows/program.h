// The zed.exe program: the run of program/run.h over the Windows console and COM ports. The
// console or redirected streams, one run of the hook utility, everything put back.
// The statuses, messages, account, diagram and --vcd file come from the same code as on Linux.
#pragma once

namespace zed::windows {

// `argv` in UTF-8, argv[0] the program's name as messages give it. Returns the exit status.
int run_zed(int argc, const char* const* argv);
// The same from the UTF-16 arguments of wmain (argv[0] is not read: messages name "zed", as on
// Linux); a console close that came during the run makes the status 1, and once everything is
// put back the close may end the program.
int run_zed_program(int argc, const wchar_t* const* argv);

}  // namespace zed::windows
