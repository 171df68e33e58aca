// The screen as the program must leave it, shared by the host screen runs and the DOSBox runs:
// the title box on rows 1..3 (yellow on red) and the help from row 5 (light grey on black).
// Texts are code page 437 bytes: 177 the shade, 205 the double rule.
#pragma once

#include <string>
#include <string_view>

namespace zed::expected {

// `text` repeated `times` times from (row, col).
struct Span {
  int row;
  int col;
  std::string_view text;
  int times;
};

inline constexpr Span kTitleBox[] = {
    {1, 6, " ZED version 1.5, by Vazuduzurazori, another public domain  utility ", 1},
    {2, 6, " Get it free from the ZED project page or any public domain library ", 1},
    {2, 74, "\xB1", 2},
    {3, 8, "\xB1", 68},
};

inline constexpr Span kHelp[] = {
    {5, 1, " Calling syntax:   ZED <PORT> <IRQ> <X>", 1},
    {7, 1, " <PORT> (required): ", 1},
    {8, 1, "                         COM1          -- any COM port (1 - 4)", 1},
    {9, 1, "                         H3E8          -- any HEX port address", 1},
    {10, 1, "                         1016          -- DECIMAL port address", 1},
    {12, 1, " <IRQ> (not required if you use COM1 thru 4 - see defaults)", 1},
    {14, 1, "      I3            -- any valid IRQ  (1 - 7)", 1},
    {16, 1, " X   (optional)     -- restores ON HOOK condition", 1},
    {18, 1, " ZED defaults:  Name  Hex addr  IRQ       Name  Hex Addr  IRQ", 1},
    {19, 17, "\xCD", 20},
    {19, 43, "\xCD", 20},
    {20, 1, "                COM1    H3F8     4        COM2    H2F8     3 ", 1},
    {21, 1, "                COM3    H3E8     5        COM4    H2E8     7 ", 1},
};

inline std::string text_of(const Span& span) {
  std::string text;
  for (int i = 0; i < span.times; ++i) text += span.text;
  return text;
}

// Puts the spans on any screen map with a put(row, col, text, attribute).
template <typename Map, size_t N>
void put_all(Map& map, const Span (&spans)[N], uint8_t attribute) {
  for (const Span& span : spans) map.put(span.row, span.col, text_of(span), attribute);
}

}  // namespace zed::expected
