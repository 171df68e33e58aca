// platform/console.h on DOS, screen side: cells straight into the text page found at start, or,
// when standard output is not the console, the text alone through DOS with CR LF line ends.
#include "platform/console.h"

#include "platform/dos/console_state.h"
#include "platform/dos/dos_calls.h"

namespace zed {

using dos::console;

namespace {
constexpr int16_t kRows = 25;
constexpr int16_t kColumns = 80;
constexpr int16_t kWindowRows = 24;  // row 25 never scrolls
constexpr uint8_t kBlank = ' ';
constexpr char kLineEnd[] = {'\r', '\n'};

// Rows and columns count from 1 and a cell takes two bytes: row 2, column 3 lies (80 + 2) * 2 =
// 164 bytes past page_start.
uint16_t cell_offset(int16_t row, int16_t col) {
  return static_cast<uint16_t>(console.page_start + ((row - 1) * kColumns + (col - 1)) * 2);
}

void put_cell(int16_t row, int16_t col, uint8_t ch) {
  dos::poke16(console.video_segment, cell_offset(row, col),
              static_cast<uint16_t>(console.attribute << 8 | ch));
}

void blank_row(int16_t row) {
  dos::fill_words(console.video_segment, cell_offset(row, 1),
                  static_cast<uint16_t>(console.attribute << 8 | kBlank), kColumns);
}

void line_end() {
  console.col = 1;
  if (console.row < kWindowRows) {
    ++console.row;
  } else if (console.row == kWindowRows) {
    dos::move_words(console.video_segment, cell_offset(1, 1), cell_offset(2, 1),
                    (kWindowRows - 1) * kColumns);
    blank_row(kWindowRows);
  }
  // On row 25, outside the window, a line end only goes back to column 1.
}

void put(uint8_t ch) {
  put_cell(console.row, console.col, ch);
  if (console.col < kColumns) {
    ++console.col;
  } else {
    // The wrap happens as soon as column 80 is filled, so the stored column never passes 80.
    line_end();
  }
}

void screen_write(Text text) {
  // Text that does not fit in the rest of the row starts on a new one. At column 70 there is room
  // for 80 + 1 - 70 = 11 characters, so 12 move down. From column 1 a longer text simply wraps.
  if (console.col != 1 && text.length > kColumns + 1 - console.col) line_end();
  for (uint16_t i = 0; i < text.length; ++i) put(text.at(i));
}

void stream_write(const void* bytes, uint16_t length) {
  // DOS takes a write of zero bytes as an order to cut the file off at its current position, so an
  // empty text must not reach it.
  if (length != 0) dos::write_handle(dos::kStdout, bytes, length);
}
}  // namespace

void clear_screen() {
  dos::service_keys();
  if (!console.screen) return;
  for (int16_t row = 1; row <= kRows; ++row) blank_row(row);
  console.row = 1;
  console.col = 1;
}

void move_cursor(int16_t row, int16_t col) {
  dos::service_keys();
  // Redirected output has no cursor; the screen's stays where shown text leaves it.
  if (!console.screen) return;
  console.row = row < 1 ? 1 : row > kRows ? kRows : row;
  console.col = col < 1 ? 1 : col > kColumns ? kColumns : col;
}

void set_colours(int16_t fg, int16_t bg) {
  dos::service_keys();
  // Colours 16 to 31 are 0 to 15 with the blink bit; the background keeps three bits. fg 20 on bg
  // 1 gives 128 + 16 + 4 = 148.
  console.attribute = static_cast<uint8_t>((fg > 15 ? 128 : 0) + 16 * (bg & 7) + (fg & 15));
}

void write_text(Text text) {
  dos::service_keys();
  if (console.screen) {
    screen_write(text);
  } else {
    stream_write(text.bytes, text.length);
  }
}

void show_text(Text text) {
  write_text(text);
  if (console.screen) return;
  // On the screen too, from the start of a row below what the screen showed.
  if (console.col != 1) line_end();
  screen_write(text);
  console.shown = true;
}

void write_line(Text text) {
  dos::service_keys();
  if (console.screen) {
    screen_write(text);
    line_end();
  } else {
    stream_write(text.bytes, text.length);
    stream_write(kLineEnd, sizeof kLineEnd);
  }
}

namespace {
[[noreturn]] void end_run(uint8_t code) {
  // What show_text put on a screen that redirected output leaves alone ends with its row, so
  // that the shell's prompt comes below it.
  if (console.shown && console.col != 1) line_end();
  dos::console_restore();
  dos::exit_program(code);
}
}  // namespace

void terminate() {
  end_run(0);
}

void terminate_failure() {
  end_run(1);
}

}  // namespace zed
