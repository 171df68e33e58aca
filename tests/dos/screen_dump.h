// The screen a DOSBox run left, as DUMP.COM saved it, and the screens ZED should leave, so tests
// compare characters and attributes cell by cell.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace zed::dosbox {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr uint8_t kGrey = 0x07;        // 7 on 0
constexpr uint8_t kWhite = 0x0F;       // 15 on 0
constexpr uint8_t kBoxColours = 0x4E;  // 14 on 4

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kGrey;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  Cell cells[kRows][kColumns];
  // Writes text from (row, col), counted from 1, in one attribute.
  void put(int row, int col, std::string_view text, uint8_t attr);
};

struct ScreenDump {
  Screen screen;
  uint8_t mode = 0;
  uint8_t columns = 0;
  uint8_t page = 0;
  int row = 0;  // the cursor, counted from 1
  int col = 0;
  uint16_t cursor_shape = 0;
};

std::optional<ScreenDump> parse_dump(const std::string& bytes);

// A blank screen (7 on 0) with ZED's title box on rows 1..3.
Screen title_box_screen();
// The help lines on rows 5..22.
void put_help(Screen& screen);

// The cells that differ, one per line (at most `limit` of them); empty when none does.
std::string differences(const Screen& actual, const Screen& expected, int limit = 12);

}  // namespace zed::dosbox
