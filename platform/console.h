// The text console, keyboard, timed waits and program end: everything the hook utility takes
// from the machine besides the serial port. Rows and columns count from 1; the screen is the
// PC text screen (80 x 25), its cells code page 437 characters with PC attribute bytes.
#pragma once

#include <stdint.h>

#include "platform/text.h"

namespace zed {

// All cells of rows 1..25 become spaces in the current colours; cursor to row 1, column 1.
void clear_screen();
void move_cursor(int16_t row, int16_t col);
// Current colours for later writes and clears: foreground 0..31, background 0..15.
void set_colours(int16_t fg, int16_t bg);
// Writes at the cursor in the current colours; a text longer than the rest of a row that does
// not start in column 1 begins on the next row; past column 80 it goes on in column 1 below.
void write_text(Text text);
// write_text for what the user must see before the program goes on (the prompt that waits for a
// key, the reason for it): where standard output is not the screen, the text goes there and on
// the screen as well, so that a run never waits unseen.
void show_text(Text text);
// write_text, then a line end; from row 24 rows 1..24 scroll up (row 25 never scrolls).
void write_line(Text text);
// Never waits. Empty text when no key is waiting; else one character, or two (0 and the scan
// code) for function, cursor and Alt keys. The text stays valid until the next poll_key.
Text poll_key();
// Waits 18n + (n + 2) div 5 ticks of the PC timer; a key press ends it early and stays waiting.
void wait_seconds(int32_t n);
// Ends the program with exit code 0; screen and cursor stay as they are.
[[noreturn]] void terminate();
// The same with exit code 1: the program's own road for a command it could not carry out.
[[noreturn]] void terminate_failure();

// The argument text the program was started with, exactly as the system handed it over (on DOS
// the command tail of the program segment prefix), in storage the program may rewrite.
struct CommandTail {
  char* bytes;
  uint16_t length;
};
CommandTail command_tail();

}  // namespace zed
