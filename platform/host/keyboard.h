// Where the console's keys come from: a terminal, a pipe, or a test's script. A key is one
// byte, or two (0 and the PC scan code) for function, cursor and Alt keys.
#pragma once

#include <stdint.h>

#include <deque>
#include <string>

#include "platform/host/clock.h"

namespace zed::host {

struct Key {
  uint8_t bytes[2];
  uint8_t length;  // 1 or 2
};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // A key has arrived and waits to be taken. Never blocks.
  virtual bool pending() = 0;
  // Takes the waiting key; only after pending() said there is one.
  virtual Key take() = 0;
  // No key will ever arrive again (end of input, an exhausted script).
  virtual bool at_end() = 0;

  // When the next key arrives on the console's clock, for sources that know (a script);
  // kNever otherwise.
  virtual Nanos next_arrival() const { return kNever; }
  // The descriptor whose readiness means input, -1 for none.
  virtual int wake_fd() const { return -1; }
  // True for the keyboard (a terminal, a script): its keys end timed waits early. False for
  // redirected input, which only poll_key reads and which it waits for.
  virtual bool ends_waits() const { return true; }
};

// Keys typed at given times of a virtual clock. Once every key is taken the script is at its
// end, as input is at end of file.
class ScriptedKeyboard final : public KeySource {
 public:
  explicit ScriptedKeyboard(const Clock& clock) : clock_(clock) {}

  // One key at time `at`: a byte of its own, or 0 and a scan code for an extended key.
  void press(Nanos at, uint8_t code);
  void press_extended(Nanos at, uint8_t scan_code);
  // Each byte of `bytes` as a key of its own, all at time `at`.
  void type(Nanos at, const std::string& bytes);

  bool pending() override;
  Key take() override;
  bool at_end() override { return script_.empty(); }
  Nanos next_arrival() const override;

 private:
  struct Timed {
    Nanos at;
    Key key;
  };
  void add(Timed timed);

  const Clock& clock_;
  std::deque<Timed> script_;
};

}  // namespace zed::host
