// Whether a terminal can show the drawing (cursor moves, colours) or gets the stream form: the
// text only, lines ending in CR LF, no escape sequence, as output that is no terminal gets.
// Whatever else writes to the user's terminal for the program (an account, a diagram) asks the
// same question, so none of it sends sequences where the screen sends none.
#pragma once

namespace zed::terminal {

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

}  // namespace zed::terminal
