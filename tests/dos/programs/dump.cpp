// DUMP.COM file: saves the text page (80 x 25 cells of character and attribute), then the video
// mode, columns, page, cursor row and column (from 0) and cursor shape (2 bytes, low first).
#include "tool.h"

namespace {
constexpr uint16_t kCells = 80 * 25;
constexpr uint8_t kMonochromeMode = 7;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
uint8_t image[kCells * 2 + 7];
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  VideoMode mode = video_mode();
  uint16_t segment = mode.mode == kMonochromeMode ? kMonochromeSegment : kColourSegment;
  uint16_t start = peek16(kBiosDataSegment, kPageOffsetOffset);
  for (uint16_t i = 0; i < kCells * 2; ++i) {
    image[i] = peek8(segment, static_cast<uint16_t>(start + i));
  }
  uint16_t shape, position;
  read_cursor(mode.page, shape, position);
  uint8_t* tail = image + kCells * 2;
  tail[0] = mode.mode;
  tail[1] = mode.columns;
  tail[2] = mode.page;
  tail[3] = static_cast<uint8_t>(position >> 8);
  tail[4] = static_cast<uint8_t>(position);
  tail[5] = static_cast<uint8_t>(shape);
  tail[6] = static_cast<uint8_t>(shape >> 8);
  write_file(tail_word(0), image, sizeof image);
  exit_program(0);
}
