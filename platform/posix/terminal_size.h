// The size of a POSIX terminal, and the screen form (screen_form.h) for output on one.
#pragma once

#include "platform/terminal/screen_form.h"

namespace zed::posix {

// The size of the terminal on `fd`; false when it is no terminal or tells none.
bool terminal_size(int fd, int& columns, int& rows);
// The form for output on `fd` under `term` (the value of TERM, nullptr when unset): the
// stream form for anything but a terminal that can draw and is large enough.
terminal::ScreenForm screen_form(int fd, const char* term);

}  // namespace zed::posix
