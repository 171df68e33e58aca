// Unguessable parts of file names (a lock's temporary file, a waveform's new file), made
// without ever waiting: on a fresh boot the kernel's pool may not be ready, and a name is not
// worth a delay before the line is touched. The files are always created with O_EXCL, so a
// name is never trusted, only hard to guess.
#pragma once

#include <string>

namespace zed::host::posix {

// 16 hexadecimal digits.
std::string random_hex();

}  // namespace zed::host::posix
