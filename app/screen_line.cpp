// ScreenLine: one line for the screen, cut at its width.
#include "app/hook.h"

namespace zed {

namespace {
constexpr Text kHexDigits = text_of("0123456789ABCDEF");
constexpr uint16_t kNibbleBits = 4;
constexpr uint16_t kNibble = 0xF;
constexpr uint16_t kShortestPort = 3;  // digits
constexpr uint16_t kLongestPort = 4;
}  // namespace

void ScreenLine::add(Text text) {
  for (uint16_t i = 0; i < text.length && length < kWidth; ++i) bytes[length++] = text.bytes[i];
}

void ScreenLine::set(Text text) {
  length = 0;
  add(text);
}

void ScreenLine::set(Text before, uint16_t port, Text after) {
  set(before);
  add_port(port);
  add(after);
}

void ScreenLine::add_port(uint16_t port) {
  uint16_t digits = port >> (kShortestPort * kNibbleBits) ? kLongestPort : kShortestPort;
  while (digits-- > 0) {
    add(Text{kHexDigits.bytes + ((port >> (digits * kNibbleBits)) & kNibble), 1});
  }
}

}  // namespace zed
