// Unguessable parts of file names (a waveform's new file), from the system's random numbers.
// The files are always created with CREATE_NEW, so a name is never trusted, only hard to guess.
#pragma once

#include <string>

namespace zed::host::windows {

// 16 hexadecimal digits.
std::string random_hex();

}  // namespace zed::host::windows
