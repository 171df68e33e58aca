// What zed.exe's --help says of its own: COM port names for --device, the carrier's one test,
// the two help texts, and zed.txt (the Windows zip's text) to read more.
#pragma once

#include "platform/program/options.h"

namespace zed::windows {

const program::HelpWords& windows_help_words();

}  // namespace zed::windows
