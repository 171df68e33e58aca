// The two keyboards of the zed program: a terminal in raw mode, or standard input that is
// not a terminal (a pipe, a file), which only the key prompt reads.
#pragma once

#include <deque>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/terminal/key_decoder.h"

namespace zed::posix {

// Keys typed at a terminal, read without waiting and decoded into PC keys. A sequence still
// open (a lone Esc) becomes a key once the terminal has been quiet for a while on `clock`.
class TerminalKeyboard final : public host::KeySource {
 public:
  TerminalKeyboard(int fd, const host::Clock& clock) : fd_(fd), clock_(clock) {}
  bool pending() override;
  host::Key take() override;
  bool at_end() override;
  // The moment an open sequence is taken as it stands.
  host::Nanos next_arrival() const override { return decoder_.deadline(); }
  int wake_fd() const override { return closed_ ? -1 : fd_; }

 private:
  void read_available();

  int fd_;
  const host::Clock& clock_;
  bool closed_ = false;  // the terminal hung up
  terminal::KeyDecoder decoder_;
  std::deque<host::Key> keys_;
};

// Redirected standard input: each byte is one key, taken one at a time so the rest stays for
// whoever reads the input next; its keys never end a timed wait.
class InputKeyboard final : public host::KeySource {
 public:
  explicit InputKeyboard(int fd) : fd_(fd) {}
  bool pending() override;
  host::Key take() override;
  bool at_end() override;
  int wake_fd() const override { return at_eof_ ? -1 : fd_; }
  bool ends_waits() const override { return false; }

 private:
  int fd_;
  bool at_eof_ = false;
  bool has_byte_ = false;
  unsigned char byte_ = 0;
};

}  // namespace zed::posix
