// The terminal state zed runs in: the keyboard in raw mode (no line editing, no echo, no
// signal keys, so Ctrl-C arrives as code 3), SIGINT ignored whatever standard input is, and
// everything put back on every way out, every ending signal included
// (platform/host/posix/way_out.h), after whatever holds the serial line has let it go.
#pragma once

#include "platform/posix/output_writer.h"

namespace zed::posix {

class TerminalSession {
 public:
  // raw_keyboard: in_fd is a terminal to read keys from. restore_display: out_fd is a
  // terminal the renderer draws on, whose colours and cursor a signal must put back; it writes
  // them through `display` (OutputWriter::signal_fd), never waiting long for a stopped one.
  TerminalSession(int in_fd, bool raw_keyboard, const OutputWriter& display, bool restore_display);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The renderer has stopped drawing (the terminal became too small for it): from here on an
  // ending signal writes no sequence to the display.
  static void display_released();
};

}  // namespace zed::posix
