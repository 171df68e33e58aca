// The keys of zed.exe: the console's key events (line editing, echo and Ctrl-C's signal off,
// so Ctrl-C comes as code 3), or standard input that is no console, which only the key prompt
// reads, a byte at a time. A Ctrl-C or Ctrl-Break that came as a console event is a key too.
#pragma once

#include <windows.h>

#include <deque>

#include "platform/host/keyboard.h"

namespace zed::windows {

class ConsoleKeyboard final : public host::KeySource {
 public:
  explicit ConsoleKeyboard(HANDLE input);
  // The console's input mode back as found.
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  bool pending() override;
  host::Key take() override;
  bool at_end() override { return false; }
  // Nothing to wait on: a token that has the console's waits look often.
  int wake_fd() const override { return 0; }

 private:
  void read_available();

  HANDLE input_;
  DWORD found_mode_ = 0;
  bool mode_changed_ = false;
  std::deque<host::Key> keys_;
};

class RedirectedKeyboard final : public host::KeySource {
 public:
  explicit RedirectedKeyboard(HANDLE input);
  bool pending() override;
  host::Key take() override;
  bool at_end() override;
  int wake_fd() const override { return at_eof_ ? -1 : 0; }
  bool ends_waits() const override { return false; }

 private:
  HANDLE input_;
  bool is_pipe_;
  bool at_eof_ = false;
  bool has_byte_ = false;
  unsigned char byte_ = 0;
};

}  // namespace zed::windows
