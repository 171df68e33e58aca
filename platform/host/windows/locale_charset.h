// The character set of the user's console on Windows (charset.h).
#pragma once

#include "platform/host/charset.h"

namespace zed::host::windows {

// The codeset the environment's locale names (LC_ALL, LC_CTYPE, LANG, as on Linux), else the
// console's output code page, else the system's: UTF-8 only for code page 65001.
host::Charset locale_charset();

}  // namespace zed::host::windows
