#include "platform/host/screen.h"

#include "platform/host/renderer.h"

namespace zed::host {

namespace {
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kStartAttribute = attribute_of(7, 0);
}  // namespace

Screen::Screen() : attr_(kStartAttribute) {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell{kBlank, kStartAttribute};
  }
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (const Cell& c : cells_[row - 1]) text += static_cast<char>(c.ch);
  return text;
}

void Screen::clear() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell{kBlank, attr_};
  }
  row_ = 1;
  col_ = 1;
  if (listener_) listener_->cleared(*this);
}

void Screen::move_cursor(int row, int col) {
  row_ = row < 1 ? 1 : row > kRows ? kRows : row;
  col_ = col < 1 ? 1 : col > kColumns ? kColumns : col;
  if (listener_) listener_->cursor_moved(*this);
}

void Screen::set_colours(int fg, int bg) {
  attr_ = attribute_of(fg, bg);
}

void Screen::write_text(const uint8_t* bytes, int length) {
  if (col_ != 1 && length > kColumns + 1 - col_) line_end();
  for (int i = 0; i < length; ++i) put(bytes[i]);
}

void Screen::write_line(const uint8_t* bytes, int length) {
  write_text(bytes, length);
  line_end();
  if (listener_) listener_->line_ended(*this);
}

void Screen::put(uint8_t ch) {
  int row = row_;
  int col = col_;
  cells_[row - 1][col - 1] = Cell{ch, attr_};
  if (col < kColumns) {
    ++col_;
    if (listener_) listener_->cell_written(*this, row, col);
  } else {
    // Past column 80 the text goes on in column 1 below.
    col_ = kColumns;
    if (listener_) listener_->cell_written(*this, row, col);
    line_end();
  }
}

void Screen::line_end() {
  col_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
  } else if (row_ == kWindowRows) {
    // The window is rows 1..24: its rows move up, the last row stays where it is.
    for (int r = 0; r + 1 < kWindowRows; ++r) {
      for (int c = 0; c < kColumns; ++c) cells_[r][c] = cells_[r + 1][c];
    }
    for (Cell& c : cells_[kWindowRows - 1]) c = Cell{kBlank, attr_};
    if (listener_) listener_->scrolled(*this);
  }
  // On row 25, outside the window, a line end only goes back to column 1.
  if (listener_) listener_->cursor_moved(*this);
}

}  // namespace zed::host
