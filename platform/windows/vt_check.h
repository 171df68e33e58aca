// Whether a console that says it takes virtual-terminal sequences does: one cursor move is
// written and the cursor read back. Wine's consoles take the mode and read it back set, yet
// write the sequence's characters into the screen as text; such a console is drawn through
// the console API instead.
#pragma once

#include <windows.h>

namespace zed::windows {

// True when `console` (its mode set for virtual-terminal processing) moves its cursor where a
// CSI cursor-position sequence asks. Whatever the test writes is taken back: the cells it
// covered and the cursor are as they were.
bool moves_cursor_as_asked(HANDLE console);

}  // namespace zed::windows
