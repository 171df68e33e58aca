// What the DOS console knows about the machine: where its text goes, what it found at start
// (and puts back at the end), and the key requests its own Ctrl-C and Ctrl-Break handlers set.
#pragma once

#include <stdint.h>

#include "platform/portio.h"

namespace zed::dos {

// The vectors the console takes for the run: Ctrl-Break, Ctrl-C and critical error.
constexpr uint16_t kConsoleVectors = 3;

struct ConsoleState {
  bool screen;    // standard output is the console: cells go to video memory
  bool keyboard;  // standard input is the console: keys come from the BIOS
  bool shown;     // standard output is not the console, and show_text wrote on the screen
  uint16_t video_segment;
  uint16_t page_start;  // offset of the active page in video memory
  uint8_t page;
  uint16_t cursor_shape;  // as found at start
  int16_t row;            // the cursor, from 1
  int16_t col;
  uint8_t attribute;                          // of the current colours
  FarAddress saved_vectors[kConsoleVectors];  // Ctrl-Break (1Bh), Ctrl-C (23h), critical error
};

extern ConsoleState console;

// At program start: finds the screen, keyboard and cursor, installs the Ctrl-C, Ctrl-Break and
// critical-error handlers, takes the terminate address (way_out.cpp) and hides the cursor.
void console_start();
// Undoes everything console_start changed; leaves the cursor where the program put it.
void console_restore();

// The terminate address in ZED's program segment prefix (offset 0Ah), where DOS goes once it has
// ended a program: ZED's own while it runs, so that where DOS ends ZED by itself (Abort after a
// critical error, a resident program that ends its caller) the machine is put back as ZED's
// own way out puts it before DOS goes on to the parent. Given back on ZED's own way out.
void take_terminate_address();
void give_back_terminate_address();

// Lets DOS service Ctrl+NumLock, Ctrl+PrtSc and Ctrl-C between two steps of the program.
void service_keys();

}  // namespace zed::dos

// Set by the handlers on the Ctrl-Break (0x1B) and Ctrl-C (0x23) vectors.
extern "C" volatile uint8_t zed_break_pending;
extern "C" volatile uint8_t zed_ctrl_c_pending;
