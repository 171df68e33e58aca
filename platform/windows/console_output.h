// Where zed.exe shows the screen. In a console: drawn with virtual-terminal sequences where the
// console takes them (it moves its cursor as one asks, not only says it will), else through
// the console API, the characters through WriteConsoleW either way; a console window too
// small for the drawing gets the stream form. Output that is no console (a file, a pipe) gets
// the stream form's bytes, lines ending in CR LF, in the locale's character set.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/host/charset.h"
#include "platform/host/renderer.h"

namespace zed::windows {

// Writes UTF-8 text to a console as UTF-16 (WriteConsoleW).
class ConsoleSink final : public host::ByteSink {
 public:
  explicit ConsoleSink(HANDLE console) : console_(console) {}
  void write(const char* bytes, size_t length) override;

 private:
  HANDLE console_;
};

// Writes bytes as they are to a file or pipe; a reader that has gone drops them.
class HandleSink final : public host::ByteSink {
 public:
  explicit HandleSink(HANDLE handle) : handle_(handle) {}
  void write(const char* bytes, size_t length) override;

 private:
  HANDLE handle_;
};

// The screen model on a console without virtual-terminal processing: cells, colours and the
// cursor set through the console API in the 80 x 25 cells at the window's top when the run
// began.
class ConsoleApiRenderer final : public host::Renderer {
 public:
  explicit ConsoleApiRenderer(HANDLE console) : console_(console) {}
  void begin(const host::Screen& screen) override;
  void end(const host::Screen& screen) override;
  void cleared(const host::Screen& screen) override;
  void cursor_moved(const host::Screen& screen) override;
  void cell_written(const host::Screen& screen, int row, int col) override;
  void scrolled(const host::Screen& screen) override;

 private:
  COORD at(int row, int col) const;
  void put_cell(const host::Screen& screen, int row, int col);

  HANDLE console_;
  SHORT top_ = 0;
  WORD found_attributes_ = 0;
  CONSOLE_CURSOR_INFO found_cursor_{};
};

// The output of one run on standard output: the renderer and what it writes through, and the
// console modes it changed, put back when it goes.
class ScreenOutput {
 public:
  explicit ScreenOutput(bool colour);
  ~ScreenOutput();
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  host::Renderer& renderer() { return *renderer_; }

 private:
  HANDLE out_;
  bool mode_changed_ = false;
  DWORD found_mode_ = 0;
  std::unique_ptr<host::ByteSink> sink_;
  std::unique_ptr<host::Renderer> renderer_;
};

}  // namespace zed::windows
