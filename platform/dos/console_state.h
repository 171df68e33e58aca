// What the DOS console knows about the machine: where its text goes, what it found at start
// (and puts back at the end), and the key requests its own Ctrl-C and Ctrl-Break handlers set.
#pragma once

#include <stdint.h>

#include "platform/portio.h"

namespace zed::dos {

struct ConsoleState {
  bool screen;    // standard output is the console: cells go to video memory
  bool keyboard;  // standard input is the console: keys come from the BIOS
  uint16_t video_segment;
  uint16_t page_start;  // offset of the active page in video memory
  uint8_t page;
  uint16_t cursor_shape;  // as found at start
  int16_t row;            // the cursor, from 1
  int16_t col;
  uint8_t attribute;  // of the current colours
  FarAddress saved_break_vector;
  FarAddress saved_ctrl_c_vector;
};

extern ConsoleState console;

// At program start: finds the screen, keyboard and cursor, installs the Ctrl-C and Ctrl-Break
// handlers and hides the cursor.
void console_start();
// Undoes everything console_start changed; leaves the cursor where the program put it.
void console_restore();

// Lets DOS service Ctrl+NumLock, Ctrl+PrtSc and Ctrl-C between two steps of the program.
void service_keys();

}  // namespace zed::dos

// Set by the handlers on the Ctrl-Break (0x1B) and Ctrl-C (0x23) vectors.
extern "C" volatile uint8_t zed_break_pending;
extern "C" volatile uint8_t zed_ctrl_c_pending;
