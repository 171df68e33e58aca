/*
 * Decodes a saved text-mode screen into cells and cursor state, builds the screens to expect, and
 * reports where two screens differ. Callers see positions counted from 1; the cell array counts
 * from 0.
 */
#include "screen_dump.h"

#include <cstdio>

#include "../expected_screen.h"

namespace zed::dosbox {

namespace {
constexpr size_t kCellBytes = kRows * kColumns * 2;
// 25 * 80 * 2 = 4000 bytes of cells, then mode, columns, page, cursor row, cursor column and a
// two-byte cursor shape: 4007 in all.
constexpr size_t kDumpBytes = kCellBytes + 7;
}  // namespace

// Nothing wraps or clips, so the text must fit between `col` and the right edge.
void Screen::put(int row, int col, std::string_view text, uint8_t attr) {
  for (char ch : text) cells[row - 1][col++ - 1] = Cell{static_cast<uint8_t>(ch), attr};
}

std::optional<ScreenDump> parse_dump(const std::string& bytes) {
  if (bytes.size() != kDumpBytes) return std::nullopt;
  ScreenDump dump;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      size_t at = (static_cast<size_t>(r) * kColumns + c) * 2;
      dump.screen.cells[r][c] =
          Cell{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1])};
    }
  }
  const auto* tail = reinterpret_cast<const uint8_t*>(bytes.data() + kCellBytes);
  dump.mode = tail[0];
  dump.columns = tail[1];
  dump.page = tail[2];
  dump.row = tail[3] + 1;
  dump.col = tail[4] + 1;
  dump.cursor_shape = static_cast<uint16_t>(tail[5] | tail[6] << 8);
  return dump;
}

Screen title_box_screen() {
  Screen s;
  expected::put_all(s, expected::kTitleBox, kBoxColours);
  return s;
}

void put_help(Screen& s) {
  expected::put_all(s, expected::kHelp, kGrey);
}

std::string differences(const Screen& actual, const Screen& expected, int limit) {
  std::string report;
  int count = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& a = actual.cells[r][c];
      const Cell& e = expected.cells[r][c];
      if (a == e) continue;
      // Counting goes on past the limit for the closing line: 15 differences with a limit of 12
      // end in "... 3 more".
      if (++count > limit) continue;
      char line[96];
      std::snprintf(line, sizeof line, "row %d col %d: char %u attr 0x%02X, expected %u 0x%02X\n",
                    r + 1, c + 1, a.ch, a.attr, e.ch, e.attr);
      report += line;
    }
  }
  if (count > limit) report += "... " + std::to_string(count - limit) + " more\n";
  return report;
}

}  // namespace zed::dosbox
