// Counted byte strings: a length and the bytes, no terminator. Positions count from 1 where
// the program searches them; a search gives 0 when the needle does not occur.
#pragma once

#include <stdint.h>

namespace zed {

struct Text {
  const char* bytes;
  uint16_t length;

  uint8_t at(uint16_t index) const { return static_cast<uint8_t>(bytes[index]); }
};

// A text over a string literal, without its terminator.
template <uint16_t N>
constexpr Text text_of(const char (&literal)[N]) {
  return Text{literal, static_cast<uint16_t>(N - 1)};
}

// The 1-based position of the first occurrence of needle in haystack, 0 when there is none.
// An empty needle occurs nowhere.
inline uint16_t text_find(Text haystack, Text needle) {
  if (needle.length == 0 || needle.length > haystack.length) return 0;
  for (uint16_t start = 0; start + needle.length <= haystack.length; ++start) {
    uint16_t i = 0;
    while (i < needle.length && haystack.bytes[start + i] == needle.bytes[i]) ++i;
    if (i == needle.length) return static_cast<uint16_t>(start + 1);
  }
  return 0;
}

}  // namespace zed
