// The PC text screen as the host homes keep it: 80 x 25 cells of code page 437 characters and
// attribute bytes, a cursor and the current colours. The console operations act on it, the
// renderers show it, and tests read it.
#pragma once

#include <stdint.h>

#include <string>

namespace zed::host {

class Screen;

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Rows that write_line scrolls; the last row never moves.
constexpr int kWindowRows = 24;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

inline bool operator==(Cell a, Cell b) {
  return a.ch == b.ch && a.attr == b.attr;
}

// The attribute byte of a cell written in these colours: blink for foregrounds 16..31, the
// background's low three bits, the foreground's low four.
constexpr uint8_t attribute_of(int fg, int bg) {
  return static_cast<uint8_t>((fg > 15 ? 128 : 0) + 16 * (bg & 7) + (fg & 15));
}

// What hears of each change of a screen as it happens (a renderer).
class ScreenListener {
 public:
  virtual void cleared(const Screen&) {}
  // The program moved the cursor (move_cursor, or a line end).
  virtual void cursor_moved(const Screen&) {}
  // The cell at (row, col) was written. The model's cursor may have moved on already; a
  // line end that follows (wrap past column 80) comes as cursor_moved.
  virtual void cell_written(const Screen&, int /*row*/, int /*col*/) {}
  // write_line's own line end; the cursor has moved (and rows scrolled) already.
  virtual void line_ended(const Screen&) {}
  // Rows 1..24 moved up by one.
  virtual void scrolled(const Screen&) {}

 protected:
  ~ScreenListener() = default;
};

class Screen {
 public:
  Screen();

  // Rows and columns count from 1.
  const Cell& cell(int row, int col) const { return cells_[row - 1][col - 1]; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  uint8_t attribute() const { return attr_; }
  // The 80 characters of one row, as code page 437 bytes.
  std::string row_text(int row) const;

  // Every change is reported to the listener, when there is one, as it happens.
  void set_listener(ScreenListener* listener) { listener_ = listener; }

  void clear();
  void move_cursor(int row, int col);
  void set_colours(int fg, int bg);
  void write_text(const uint8_t* bytes, int length);
  void write_line(const uint8_t* bytes, int length);

 private:
  void put(uint8_t ch);
  void line_end();

  Cell cells_[kRows][kColumns];
  int row_ = 1;
  int col_ = 1;
  uint8_t attr_;
  ScreenListener* listener_ = nullptr;
};

}  // namespace zed::host
