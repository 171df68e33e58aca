// The bytes a terminal sends for keys, as the keys a PC keyboard gives: most keys one byte;
// function, cursor and Alt keys code 0 and the PC scan code; Backspace 8, Enter 13.
//
// Every complete sequence is one key, whether the PC has such a key or not: a control sequence
// (ESC [, or ESC O, with any parameters and intermediates and a final byte), Esc followed by a
// character (Alt and that key), a UTF-8 character. A sequence the PC has no key for comes as
// the Esc key; a character code page 437 lacks as '?'. A byte that begins no longer sequence
// (invalid UTF-8 included) is a key of its own. An Esc, or any sequence still open, that no
// byte follows for kQuiet is taken as it stands: a lone Esc is the Esc key.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"

namespace zed::terminal {

class KeyDecoder {
 public:
  // How long an open sequence waits for its next byte: far longer than a terminal takes
  // between the bytes of one key, far shorter than a person between two keys.
  static constexpr host::Nanos kQuiet = 50000000;

  // Bytes read at `now`; every key they complete goes to the back of `keys`.
  void feed(const uint8_t* bytes, size_t length, host::Nanos now, std::deque<host::Key>& keys);
  // At `now`: a sequence open since kQuiet or longer is taken as it stands.
  void settle(host::Nanos now, std::deque<host::Key>& keys);
  // No byte will follow (the terminal hung up): whatever is open is taken as it stands.
  void finish(std::deque<host::Key>& keys);
  // When an open sequence will be taken as it stands; kNever when none is open.
  host::Nanos deadline() const;
  bool open() const { return !pending_.empty(); }

 private:
  void decode(bool quiet, std::deque<host::Key>& keys);

  std::string pending_;  // bytes of a sequence not complete yet
  host::Nanos since_ = 0;
};

// Decodes bytes that are all there is: a sequence cut off at the end is taken as it stands.
void decode_terminal_keys(const uint8_t* bytes, size_t length, std::deque<host::Key>& keys);

}  // namespace zed::terminal
