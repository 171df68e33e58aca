// ScreenLine: one line for the screen, cut at its width.
#include "app/hook.h"

namespace zed {

namespace {
constexpr int16_t kNibbleBits = 4;
constexpr uint16_t kNibble = 0xF;
constexpr uint16_t kThreeDigits = 0xFFF;
}  // namespace

ScreenLine screen_line;

void ScreenLine::add(Text text) {
  for (uint16_t i = 0; i < text.length && length < kWidth; ++i) bytes[length++] = text.bytes[i];
}

void ScreenLine::add_port(uint16_t port) {
  // The shift is signed because the loop ends when it drops below 0: 0x3F8 takes shifts 8, 4 and
  // 0, while 0x1016 starts at 12.
  for (int16_t shift = port > kThreeDigits ? 3 * kNibbleBits : 2 * kNibbleBits; shift >= 0;
       shift -= kNibbleBits) {
    add(Text{kHexDigits + ((port >> shift) & kNibble), 1});
  }
}

void ScreenLine::set(Text text) {
  // Old bytes stay in the array; text() covers only the first length of them.
  length = 0;
  add(text);
}

void ScreenLine::set(Text before, uint16_t port, Text after) {
  set(before);
  add_port(port);
  add(after);
}

}  // namespace zed
