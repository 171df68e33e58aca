// zed.exe: the arguments as UTF-8, the program named "zed" in its messages as on Linux.
#include "platform/windows/program.h"

int wmain(int argc, wchar_t** argv) {
  return zed::windows::run_zed_program(argc, argv);
}
