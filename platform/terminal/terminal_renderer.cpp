#include "platform/terminal/terminal_renderer.h"

#include "platform/host/charset.h"

namespace zed::terminal {

namespace {
constexpr char kEsc = '\x1b';
constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kEraseScreen = "\x1b[H\x1b[2J";
constexpr const char* kEraseBelowInDefaultColours = "\x1b[0m\x1b[J";

// PC colour number (blue = bit 0, green = bit 1, red = bit 2) to SGR (red = 1, green = 2,
// blue = 4).
constexpr int kPcToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kBrightBit = 0x08;
}  // namespace

std::string sgr_for_attribute(uint8_t attr) {
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  std::string out = "\x1b[0;";
  if (attr & kBlinkBit) out += "5;";
  out += std::to_string(((attr & kBrightBit) ? 90 : 30) + kPcToSgr[fg]);
  out += ';';
  out += std::to_string(40 + kPcToSgr[bg]);
  out += 'm';
  return out;
}

void TerminalRenderer::begin(const host::Screen&) {
  pending_ += kHideCursor;
  row_ = 0;
  attr_ = -1;
}

void TerminalRenderer::end(const host::Screen& screen) {
  go_to(screen.cursor_row(), screen.cursor_col());
  // Below the cursor the terminal's own colours again: what follows (the account) is written
  // there, and the program's background must not show around it.
  pending_ += kEraseBelowInDefaultColours;
  pending_ += kTerminalRestoreSequence;
  attr_ = -1;
}

void TerminalRenderer::cleared(const host::Screen& screen) {
  // Erasing fills with the background colour in force, as clear_screen does on the PC.
  use_attribute(screen.attribute());
  pending_ += kEraseScreen;
  row_ = 1;
  col_ = 1;
}

void TerminalRenderer::cursor_moved(const host::Screen& screen) {
  go_to(screen.cursor_row(), screen.cursor_col());
}

void TerminalRenderer::cell_written(const host::Screen& screen, int row, int col) {
  put_cell(screen, row, col);
}

void TerminalRenderer::scrolled(const host::Screen& screen) {
  // The window is not the whole terminal, so repaint it rather than rely on the terminal's
  // own scrolling.
  for (int row = 1; row <= host::kWindowRows; ++row) {
    for (int col = 1; col <= host::kColumns; ++col) put_cell(screen, row, col);
  }
}

void TerminalRenderer::flush() {
  if (pending_.empty()) return;
  sink_.write(pending_.data(), pending_.size());
  pending_.clear();
}

void TerminalRenderer::go_to(int row, int col) {
  if (row == row_ && col == col_) return;
  pending_ += kEsc;
  pending_ += '[';
  pending_ += std::to_string(row);
  pending_ += ';';
  pending_ += std::to_string(col);
  pending_ += 'H';
  row_ = row;
  col_ = col;
}

void TerminalRenderer::use_attribute(uint8_t attr) {
  if (!colour_ || attr == attr_) return;
  pending_ += sgr_for_attribute(attr);
  attr_ = attr;
}

void TerminalRenderer::put_cell(const host::Screen& screen, int row, int col) {
  const host::Cell& cell = screen.cell(row, col);
  go_to(row, col);
  use_attribute(cell.attr);
  host::append_cp437(pending_, cell.ch, charset_);
  if (col < host::kColumns) {
    ++col_;
  } else {
    row_ = 0;
  }
}

}  // namespace zed::terminal
