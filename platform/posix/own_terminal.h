// Whether a path names the terminal the program itself runs on (its standard streams' or its
// controlling terminal): driving that as a modem would send the modem's bytes to the user's
// screen and the screen to the modem.
#pragma once

#include <string>

namespace zed::posix {

// True when `path` is a character device that is one of descriptors 0 to 2 or the
// controlling terminal (/dev/tty, or the device /dev/tty stands for).
bool is_own_terminal(const std::string& path);

}  // namespace zed::posix
