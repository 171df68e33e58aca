// Text for a person on standard output or standard error that reads right on a console
// whatever its code page: the program's UTF-8 goes through WriteConsoleW there, as the screen
// does; to a file or a pipe it goes as the bytes it is (lines ending in CR LF, as the C
// library's text mode makes them).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace zed::windows {

// `text` (UTF-8) on `stream` (stdout or stderr), flushed.
void write_text(std::FILE* stream, const std::string& text);

// For a stretch of code that writes to standard error through the C library (the account, the
// diagram, the messages after a run): while it lasts, on a console, what is written there is
// gathered, and it reaches the console through WriteConsoleW when the stretch ends. Elsewhere
// it changes nothing.
class ConsoleErrors {
 public:
  ConsoleErrors();
  ~ConsoleErrors();
  ConsoleErrors(const ConsoleErrors&) = delete;
  ConsoleErrors& operator=(const ConsoleErrors&) = delete;

 private:
  int gathered_ = -1;  // the descriptor of the file that standard error writes to meanwhile
  int saved_ = -1;     // standard error's own, to put back
};

}  // namespace zed::windows
