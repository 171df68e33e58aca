#include "platform/terminal/key_decoder.h"

#include "platform/host/cp437.h"

namespace zed::posix {

namespace {
constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;
constexpr uint8_t kBackspace = 8;

// PC scan codes.
constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kCentre = 76;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPageDown = 81;
constexpr uint8_t kInsert = 82;
constexpr uint8_t kDelete = 83;
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kAltDigit1 = 120;  // Alt-1..Alt-9, Alt-0 are 120..129

// The scan codes of the letter keys a..z, which Alt with a letter gives.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

host::Key plain(uint8_t code) {
  return host::Key{{code, 0}, 1};
}
host::Key extended(uint8_t scan) {
  return host::Key{{0, scan}, 2};
}

// The final letter of ESC [ or ESC O; 0 when the PC has no such key.
uint8_t scan_for_final(uint8_t final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'E':
      return kCentre;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    case 'Z':
      return kShiftTab;
    default:
      return 0;
  }
}

// ESC [ n ~ in the VT220 numbering.
uint8_t scan_for_number(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(kF1 + 5 + n - 17);
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

uint8_t alt_scan(uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(kAltDigit1 + (c - '1'));
  if (c == '0') return kAltDigit1 + 9;
  return 0;
}

// A code page 437 byte for a Unicode character, 0 when it has none.
uint8_t cp437_for(uint32_t cp) {
  for (int c = 128; c < 256; ++c) {
    if (host::cp437_code_point(static_cast<uint8_t>(c)) == cp) return static_cast<uint8_t>(c);
  }
  return 0;
}

// Decodes the control sequence after ESC [ at bytes[i]; returns the position after it, or 0
// when it is cut off.
size_t control_sequence(const uint8_t* bytes, size_t length, size_t i,
                        std::deque<host::Key>& keys) {
  size_t j = i;
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (j < length && bytes[j] == '[') {
    if (j + 1 >= length) return 0;
    uint8_t f = bytes[j + 1];
    if (f >= 'A' && f <= 'E') keys.push_back(extended(static_cast<uint8_t>(kF1 + (f - 'A'))));
    return j + 2;
  }
  int first_number = -1;
  while (j < length && bytes[j] >= 0x30 && bytes[j] <= 0x3F) {
    if (bytes[j] >= '0' && bytes[j] <= '9') {
      if (first_number < 0) first_number = 0;
      if (first_number < 1000) first_number = first_number * 10 + (bytes[j] - '0');
    } else if (first_number < 0) {
      first_number = 0;  // a parameter list that opens with a separator
    } else {
      // Only the first parameter tells the key; the rest are modifiers.
      while (j < length && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
      break;
    }
    ++j;
  }
  while (j < length && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
  if (j >= length) return 0;
  uint8_t final = bytes[j];
  uint8_t scan = final == '~' ? scan_for_number(first_number) : scan_for_final(final);
  if (scan != 0) keys.push_back(extended(scan));
  return j + 1;
}
}  // namespace

void decode_terminal_keys(const uint8_t* bytes, size_t length, std::deque<host::Key>& keys) {
  size_t i = 0;
  while (i < length) {
    uint8_t c = bytes[i];
    if (c == kEsc && i + 1 < length) {
      uint8_t next = bytes[i + 1];
      if (next == '[') {
        size_t after = control_sequence(bytes, length, i + 2, keys);
        if (after != 0) {
          i = after;
          continue;
        }
      } else if (next == 'O' && i + 2 < length) {
        uint8_t scan = scan_for_final(bytes[i + 2]);
        if (scan != 0) keys.push_back(extended(scan));
        i += 3;
        continue;
      } else if (alt_scan(next) != 0) {
        keys.push_back(extended(alt_scan(next)));
        i += 2;
        continue;
      }
      keys.push_back(plain(kEsc));
      ++i;
      continue;
    }
    if (c == kDel) {
      keys.push_back(plain(kBackspace));
      ++i;
      continue;
    }
    if (c < 0x80) {
      keys.push_back(plain(c));
      ++i;
      continue;
    }
    // UTF-8: a character the PC's code page has becomes its byte; others are dropped.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = c & (0x3F >> extra);
    size_t j = i + 1;
    while (extra > 0 && j < length && (bytes[j] & 0xC0) == 0x80) {
      cp = (cp << 6) | (bytes[j] & 0x3F);
      ++j;
      --extra;
    }
    if (extra == 0 && j > i + 1) {
      uint8_t pc = cp437_for(cp);
      if (pc != 0) keys.push_back(plain(pc));
    }
    i = j;
  }
}

}  // namespace zed::posix
