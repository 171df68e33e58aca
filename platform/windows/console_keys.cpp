/*
 * Both keyboards work by look-ahead: pending() fetches input and keeps it, and take() hands over
 * what was kept, so a caller asks pending() first. The console one turns key-down records into the
 * PC's one- or two-byte keys in a queue, together with the keys ConsoleEvents counted. The
 * redirected one holds a single byte and remembers the end of its input.
 */
#include "platform/windows/console_keys.h"

#include "platform/host/cp437.h"
#include "platform/windows/console_events.h"

namespace zed::windows {

namespace {
constexpr int kFirstHigh = 128;
constexpr uint8_t kUnknownCharacter = '?';

bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// The code page 437 byte the PC's keyboard gives for a character.
uint8_t pc_character(wchar_t c) {
  if (c < kFirstHigh) return static_cast<uint8_t>(c);
  // A search backwards through the table's upper half: é (U+00E9) is found at 130, while a
  // character the code page lacks falls through to the question mark.
  for (int ch = kFirstHigh; ch <= 255; ++ch) {
    if (host::cp437_code_point(static_cast<uint8_t>(ch)) == c) return static_cast<uint8_t>(ch);
  }
  return kUnknownCharacter;
}
}  // namespace

ConsoleKeyboard::ConsoleKeyboard(HANDLE input) : input_(input) {
  // Without a console mode nothing is changed, and mode_changed_ stays false so that the
  // destructor sets nothing either.
  if (!GetConsoleMode(input_, &found_mode_)) return;
  const DWORD raw = found_mode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                      ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                                      ENABLE_WINDOW_INPUT);
  mode_changed_ = SetConsoleMode(input_, raw) != 0;
}

ConsoleKeyboard::~ConsoleKeyboard() {
  if (mode_changed_) SetConsoleMode(input_, found_mode_);
}

void ConsoleKeyboard::read_available() {
  host::Key event_key;
  while (ConsoleEvents::take_key(event_key)) keys_.push_back(event_key);
  for (;;) {
    DWORD waiting = 0;
    // ReadConsoleInputW waits when the queue is empty, so the count is looked at before each read
    // to keep pending() from blocking.
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) return;
    INPUT_RECORD records[16];
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, 16, &got) || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      // Releases and bare modifier keys give no key; Shift or Ctrl shows only in the character of
      // the key pressed with it.
      if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode)) continue;
      // AltGr is reported as Ctrl and Alt together, so Alt with Ctrl is not taken as an Alt key
      // and a character typed with AltGr survives.
      const bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) &&
                       !(key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED));
      host::Key pc{};
      if (key.uChar.UnicodeChar != 0 && !alt) {
        pc = host::Key{{pc_character(key.uChar.UnicodeChar), 0}, 1};
      } else {
        // Function, cursor and Alt keys: 0 and the scan code, as the PC's BIOS gives them.
        pc = host::Key{{0, static_cast<uint8_t>(key.wVirtualScanCode)}, 2};
      }
      // One record can stand for several presses of a held key: a count of 3 queues three keys,
      // and a count of 0 still queues one.
      for (WORD n = key.wRepeatCount ? key.wRepeatCount : 1; n > 0; --n) keys_.push_back(pc);
    }
  }
}

bool ConsoleKeyboard::pending() {
  if (keys_.empty()) read_available();
  return !keys_.empty();
}

// The queue must not be empty here: front() on an empty deque is undefined.
host::Key ConsoleKeyboard::take() {
  host::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

RedirectedKeyboard::RedirectedKeyboard(HANDLE input)
    : input_(input), is_pipe_(GetFileType(input) == FILE_TYPE_PIPE) {
  if (input_ == nullptr || input_ == INVALID_HANDLE_VALUE) at_eof_ = true;
}

bool RedirectedKeyboard::pending() {
  // A byte already read is kept until take(), so asking repeatedly loses nothing.
  if (has_byte_) return true;
  if (at_eof_) return false;
  if (is_pipe_) {
    // Nothing waiting in a pipe whose writer is still there: no key yet. A writer that has
    // gone fails the peek; the read below then takes what it left, or the end.
    DWORD available = 0;
    if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) && available == 0)
      return false;
  }
  DWORD got = 0;
  // A failed read and a read of no bytes both count as the end, and at_eof_ then stops further
  // reads.
  if (!ReadFile(input_, &byte_, 1, &got, nullptr) || got == 0) {
    at_eof_ = true;
    return false;
  }
  has_byte_ = true;
  return true;
}

host::Key RedirectedKeyboard::take() {
  has_byte_ = false;
  return host::Key{{byte_, 0}, 1};
}

bool RedirectedKeyboard::at_end() {
  // This may itself read a byte, which stays held for take().
  return !pending() && at_eof_;
}

}  // namespace zed::windows
