// Whether a terminal can show the drawing (cursor moves, colours) or gets the stream form: the
// text only, lines ending in CR LF, no escape sequence, as output that is no terminal gets.
// Whatever else writes to the user's terminal for the program (an account, a diagram) asks the
// same question, so none of it sends sequences where the screen sends none.
#pragma once

namespace zed::posix {

enum class ScreenForm { kDrawn, kStream };

// The drawing's extent: 80 columns, and rows down to 23, where the help screen leaves the
// cursor (the usual 80 x 24 terminal holds it).
constexpr int kDrawnColumns = 80;
constexpr int kDrawnRows = 23;

// TERM unset, empty or "dumb" names a terminal without cursor addressing.
bool term_can_draw(const char* term);
// A size of 0 (nobody set one, as on a fresh pseudo-terminal or some serial consoles) is
// unknown and counts as large enough.
bool size_can_draw(int columns, int rows);
// The size of the terminal on `fd`; false when it is no terminal or tells none.
bool terminal_size(int fd, int& columns, int& rows);
// The form for output on `fd` under `term` (the value of TERM, nullptr when unset): the
// stream form for anything but a terminal that can draw and is large enough.
ScreenForm screen_form(int fd, const char* term);

}  // namespace zed::posix
