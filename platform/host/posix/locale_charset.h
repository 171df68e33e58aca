// The character set of the user's terminal on a POSIX system (charset.h).
#pragma once

#include "platform/host/charset.h"

namespace zed::host::posix {

// The locale's character set as the environment (LC_ALL, LC_CTYPE, LANG) names it; for a
// locale that is not installed, the codeset its name gives (en_US.UTF-8). Leaves the program's
// own locale as it found it.
host::Charset locale_charset();

}  // namespace zed::host::posix
