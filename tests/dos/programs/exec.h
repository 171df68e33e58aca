// Running a child program through DOS EXEC (function 4Bh) and reading its exit code.
#pragma once

#include <stdint.h>

namespace tool {

// `tail` is the command tail as DOS keeps it: a length byte, the text, CR. Returns the child's
// exit code (0..255), or 0x100 + the DOS error code when DOS would not run it.
uint16_t run_program(const char* name, const char* tail);

}  // namespace tool
