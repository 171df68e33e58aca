#include "platform/terminal/key_decoder.h"
#include "platform/host/ascii.h"

#include "platform/host/cp437.h"

namespace zed::terminal {

namespace {
using host::ascii::kEsc;
constexpr uint8_t kDel = 127;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kTab = 9;
constexpr uint8_t kNoGlyph = '?';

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

// Alt with the other keys of the enhanced keyboard that give a scan code of their own.
struct AltKey {
  uint8_t c;
  uint8_t scan;
};
constexpr AltKey kAltOthers[] = {
    {'-', 130}, {'=', 131},   {'[', 26},   {']', 27},  {';', 39},
    {'\'', 40}, {'`', 41},    {'\\', 43},  {',', 51},  {'.', 52},
    {'/', 53},  {kEnter, 28}, {kTab, 165}, {kDel, 14}, {kBackspace, 14},
};

// A key and the scan codes the PC gives for it with Shift, Ctrl and Alt held; 0 where it gives
// none of its own (the plain key then stands for it).
struct Modified {
  uint8_t plain;
  uint8_t shift;
  uint8_t ctrl;
  uint8_t alt;
};
constexpr Modified kModified[] = {
    {kF1 + 0, 84, 94, 104},  {kF1 + 1, 85, 95, 105},   {kF1 + 2, 86, 96, 106},
    {kF1 + 3, 87, 97, 107},  {kF1 + 4, 88, 98, 108},   {kF1 + 5, 89, 99, 109},
    {kF1 + 6, 90, 100, 110}, {kF1 + 7, 91, 101, 111},  {kF1 + 8, 92, 102, 112},
    {kF1 + 9, 93, 103, 113}, {kF11, 135, 137, 139},    {kF12, 136, 138, 140},
    {kUp, 0, 141, 152},      {kDown, 0, 145, 160},     {kLeft, 0, 115, 155},
    {kRight, 0, 116, 157},   {kHome, 0, 119, 151},     {kEnd, 0, 117, 159},
    {kPageUp, 0, 132, 153},  {kPageDown, 0, 118, 161}, {kInsert, 0, 146, 162},
    {kDelete, 0, 147, 163},  {kCentre, 0, 143, 0},
};

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int kModMeta = 8;

host::Key plain(uint8_t code) {
  return host::Key{{code, 0}, 1};
}
host::Key extended(uint8_t scan) {
  return host::Key{{0, scan}, 2};
}
// A complete sequence the PC has no key for.
host::Key unknown() {
  return plain(kEsc);
}

uint8_t with_modifiers(uint8_t scan, int mods) {
  for (const Modified& m : kModified) {
    if (m.plain != scan) continue;
    uint8_t chosen = (mods & kModCtrl)               ? m.ctrl
                     : (mods & (kModAlt | kModMeta)) ? m.alt
                     : (mods & kModShift)            ? m.shift
                                                     : 0;
    return chosen != 0 ? chosen : scan;
  }
  return scan;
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
    case 'G':  // the Linux console's keypad 5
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

// ESC [ n ~ in the VT220 numbering. 25 and up name different keys on different terminals.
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

host::Key alt_key(uint8_t c) {
  if (c >= 'a' && c <= 'z') return extended(kLetterScan[c - 'a']);
  if (c >= 'A' && c <= 'Z') return extended(kLetterScan[c - 'A']);
  if (c >= '1' && c <= '9') return extended(static_cast<uint8_t>(kAltDigit1 + (c - '1')));
  if (c == '0') return extended(kAltDigit1 + 9);
  for (const AltKey& k : kAltOthers) {
    if (k.c == c) return extended(k.scan);
  }
  return plain(c);
}

// A code page 437 byte for a Unicode character, '?' when it has none.
uint8_t cp437_for(uint32_t cp) {
  for (int c = 128; c < 256; ++c) {
    if (host::cp437_code_point(static_cast<uint8_t>(c)) == cp) return static_cast<uint8_t>(c);
  }
  return kNoGlyph;
}

bool is_parameter(uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool is_final(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// The first two numbers of a parameter list ("1;5"); -1 for one not given. False for a
// private list (one that opens with < = > ?), which no key sends.
bool numbers_of(const uint8_t* p, size_t length, int& first, int& second) {
  first = -1;
  second = -1;
  if (length > 0 && p[0] >= '<') return false;
  int* field = &first;
  for (size_t i = 0; i < length; ++i) {
    if (p[i] == ';' || p[i] == ':') {
      if (field == &second) break;
      field = &second;
    } else if (p[i] >= '0' && p[i] <= '9') {
      if (*field < 0) *field = 0;
      if (*field < 10000) *field = *field * 10 + (p[i] - '0');
    }
  }
  return true;
}

// The key of a complete ESC [ (csi) or ESC O sequence: its parameters, then its final byte.
host::Key sequence_key(bool csi, const uint8_t* params, size_t length, uint8_t final) {
  int first;
  int second;
  if (!numbers_of(params, length, first, second)) return unknown();
  // rxvt marks Shift, Ctrl and both with the final byte instead of a parameter.
  int rxvt_mods = final == '$'   ? kModShift
                  : final == '^' ? kModCtrl
                  : final == '@' ? kModCtrl | kModShift
                                 : -1;
  if (final == '~' || (rxvt_mods >= 0 && first >= 0)) {
    uint8_t scan = scan_for_number(first);
    if (scan == 0) return unknown();
    int mods = rxvt_mods >= 0 ? rxvt_mods : second > 1 ? second - 1 : 0;
    return extended(with_modifiers(scan, mods));
  }
  if (!csi) {
    // The keypad in application mode.
    if (final == 'M') return plain(kEnter);
    if (final >= 'j' && final <= 'y') {
      return plain(static_cast<uint8_t>("*+,-./0123456789"[final - 'j']));
    }
    if (final == 'X') return plain('=');
  }
  // rxvt: ESC [ a..d Shift with an arrow, ESC O a..d Ctrl with one.
  if (final >= 'a' && final <= 'd') {
    uint8_t arrow = scan_for_final(static_cast<uint8_t>(final - 'a' + 'A'));
    return extended(with_modifiers(arrow, csi ? kModShift : kModCtrl));
  }
  uint8_t scan = scan_for_final(final);
  if (scan == 0) return unknown();
  // ESC [ 1 ; 5 A, and the older ESC O 5 A.
  int modifier = second >= 0 ? second : first;
  return extended(with_modifiers(scan, modifier > 1 ? modifier - 1 : 0));
}

// The byte count of the UTF-8 character that `lead` begins, 1 for a byte that begins none.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Whether `c` may follow `lead` as the second byte: no overlong form, no surrogate, nothing
// past U+10FFFF.
bool second_byte_fits(uint8_t lead, uint8_t c) {
  if ((c & 0xC0) != 0x80) return false;
  if (lead == 0xE0) return c >= 0xA0;
  if (lead == 0xED) return c < 0xA0;
  if (lead == 0xF0) return c >= 0x90;
  if (lead == 0xF4) return c < 0x90;
  return true;
}

// utf8_key, sequence and next_key: the bytes of one key at the start of b[0..n), how many
// and the key. 0 when the bytes there may still grow into a longer key; never 0 when `quiet`
// (nothing more is coming).
size_t utf8_key(const uint8_t* b, size_t n, bool quiet, host::Key& key) {
  const uint8_t lead = b[0];
  const size_t length = utf8_length(lead);
  key = plain(lead);  // a byte that begins no character, or an invalid one, is a key of its own
  if (length == 1) return 1;
  uint32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= n) return quiet ? 1 : 0;
    const bool fits = i == 1 ? second_byte_fits(lead, b[i]) : (b[i] & 0xC0) == 0x80;
    if (!fits) return 1;
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  key = plain(cp437_for(cp));
  return length;
}

// ESC [ or ESC O at b[0..2): the rest of the sequence from b[2].
size_t sequence(const uint8_t* b, size_t n, bool quiet, host::Key& key) {
  const bool csi = b[1] == '[';
  size_t j = 2;
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (csi && j < n && b[j] == '[') {
    if (j + 1 >= n) {
      key = unknown();
      return quiet ? n : 0;
    }
    uint8_t f = b[j + 1];
    key = f >= 'A' && f <= 'E' ? extended(static_cast<uint8_t>(kF1 + (f - 'A'))) : unknown();
    return j + 2;
  }
  while (j < n && is_parameter(b[j])) ++j;
  const size_t params_end = j;
  // rxvt's Shift mark '$' ends a key after a number, though it reads as an intermediate.
  if (j < n && b[j] == '$' && j > 2 && b[j - 1] >= '0' && b[j - 1] <= '9') {
    key = sequence_key(csi, b + 2, params_end - 2, '$');
    return j + 1;
  }
  while (j < n && is_intermediate(b[j])) ++j;
  if (j >= n) {
    key = unknown();
    return quiet ? n : 0;
  }
  if (!is_final(b[j])) {
    // Broken off by a byte no sequence holds: what came before is one key, the byte begins
    // the next.
    key = unknown();
    return j;
  }
  key = params_end == j ? sequence_key(csi, b + 2, params_end - 2, b[j]) : unknown();
  return j + 1;
}

size_t next_key(const uint8_t* b, size_t n, bool quiet, host::Key& key) {
  const uint8_t c = b[0];
  if (c == kDel) {
    key = plain(kBackspace);
    return 1;
  }
  if (c >= 0x80) return utf8_key(b, n, quiet, key);
  if (c != kEsc) {
    key = plain(c);
    return 1;
  }
  if (n == 1) {
    key = plain(kEsc);
    return quiet ? 1 : 0;
  }
  const uint8_t next = b[1];
  if (next == kEsc) {
    key = plain(kEsc);  // the second Esc begins a key of its own
    return 1;
  }
  if ((next == '[' || next == 'O') && (n > 2 || !quiet)) {
    if (n == 2) return 0;
    return sequence(b, n, quiet, key);
  }
  if (next >= 0x80) {
    // Alt with a character beyond ASCII is the character's key; before a byte that begins no
    // character the Esc is a key of its own.
    size_t used = utf8_key(b + 1, n - 1, quiet, key);
    if (used == 0) return 0;
    if (used == 1) {
      key = plain(kEsc);
      return 1;
    }
    return used + 1;
  }
  key = alt_key(next);
  return 2;
}
}  // namespace

void KeyDecoder::decode(bool quiet, std::deque<host::Key>& keys) {
  size_t start = 0;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(pending_.data());
  while (start < pending_.size()) {
    host::Key key{};
    size_t used = next_key(b + start, pending_.size() - start, quiet, key);
    if (used == 0) break;
    keys.push_back(key);
    start += used;
  }
  pending_.erase(0, start);
}

void KeyDecoder::feed(const uint8_t* bytes, size_t length, host::Nanos now,
                      std::deque<host::Key>& keys) {
  // What was open when the line went quiet is a key before anything that came after.
  settle(now, keys);
  pending_.append(reinterpret_cast<const char*>(bytes), length);
  decode(false, keys);
  // No key is this long: a runaway sequence is taken as it stands.
  constexpr size_t kLongestKey = 64;
  if (pending_.size() > kLongestKey) decode(true, keys);
  // The quiet counts from the last byte: what is still open ends with bytes read now.
  if (length > 0) since_ = now;
}

void KeyDecoder::settle(host::Nanos now, std::deque<host::Key>& keys) {
  if (!pending_.empty() && now >= deadline()) decode(true, keys);
}

void KeyDecoder::finish(std::deque<host::Key>& keys) {
  decode(true, keys);
}

host::Nanos KeyDecoder::deadline() const {
  return pending_.empty() ? host::kNever : since_ + kQuiet;
}

void decode_terminal_keys(const uint8_t* bytes, size_t length, std::deque<host::Key>& keys) {
  KeyDecoder decoder;
  decoder.feed(bytes, length, 0, keys);
  decoder.finish(keys);
}

}  // namespace zed::terminal
