/*
 * Chooses how a run's screen reaches standard output and carries it there. ScreenOutput probes the
 * handle once, when constructed, and settles on a sink and a renderer: stream form for output that
 * is no console or a window too small, virtual-terminal sequences where the console obeys them,
 * console API calls otherwise. The stream and sequence renderers send bytes through the sink,
 * while ConsoleApiRenderer calls the console directly. Its begin must come before any drawing,
 * since that fixes the top row every later cell is placed from.
 */
#include "platform/windows/console_output.h"

#include "platform/host/cp437.h"
#include "platform/host/screen.h"
#include "platform/host/windows/locale_charset.h"
#include "platform/host/windows/wide_text.h"
#include "platform/terminal/screen_form.h"
#include "platform/terminal/terminal_renderer.h"
#include "platform/windows/vt_check.h"

namespace zed::windows {

namespace {
// The console's attribute bits are the PC's, but bit 7 is a bright background there, not
// blink: the drawing has no blink.
constexpr WORD kConsoleAttributeBits = 0x7F;

// The window's edges are inclusive, hence the + 1: Left 0 and Right 79 make 80 columns. A failed
// query counts as too small.
bool window_can_draw(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return terminal::size_can_draw(columns, rows) && info.dwSize.X >= host::kColumns;
}
}  // namespace

void ConsoleSink::write(const char* bytes, size_t length) {
  const std::wstring text = host::windows::wide(bytes, length);
  const wchar_t* p = text.data();
  size_t left = text.size();
  // One call may take only part of the text, so the rest is offered again, counted in UTF-16 units
  // and not in the bytes passed in. A call that takes nothing ends the loop, which would otherwise
  // spin.
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console_, p, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      return;
    p += written;
    left -= written;
  }
}

void HandleSink::write(const char* bytes, size_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return;
    bytes += written;
    length -= written;
  }
}

// Screen cells count from 1, console cells from 0: with top_ at 120, row 1, column 1 is X 0, Y
// 120.
COORD ConsoleApiRenderer::at(int row, int col) const {
  return COORD{static_cast<SHORT>(col - 1), static_cast<SHORT>(top_ + row - 1)};
}

void ConsoleApiRenderer::begin(const host::Screen&) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(console_, &info)) {
    // With the window's top at 290 in a 300-row buffer, 290 + 25 passes the end, so drawing starts
    // at 275.
    top_ = info.srWindow.Top;
    // The drawing's 25 rows lie inside the buffer.
    if (top_ + host::kRows > info.dwSize.Y)
      top_ = static_cast<SHORT>(info.dwSize.Y > host::kRows ? info.dwSize.Y - host::kRows : 0);
    found_attributes_ = info.wAttributes;
  }
  GetConsoleCursorInfo(console_, &found_cursor_);
  CONSOLE_CURSOR_INFO hidden = found_cursor_;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(console_, &hidden);
}

void ConsoleApiRenderer::end(const host::Screen& screen) {
  cursor_moved(screen);
  SetConsoleTextAttribute(console_, found_attributes_);
  SetConsoleCursorInfo(console_, &found_cursor_);
}

void ConsoleApiRenderer::cleared(const host::Screen& screen) {
  for (int row = 1; row <= host::kRows; ++row) {
    for (int col = 1; col <= host::kColumns; ++col) put_cell(screen, row, col);
  }
  cursor_moved(screen);
}

void ConsoleApiRenderer::cursor_moved(const host::Screen& screen) {
  SetConsoleCursorPosition(console_, at(screen.cursor_row(), screen.cursor_col()));
}

void ConsoleApiRenderer::cell_written(const host::Screen& screen, int row, int col) {
  put_cell(screen, row, col);
}

void ConsoleApiRenderer::scrolled(const host::Screen& screen) {
  for (int row = 1; row <= host::kWindowRows; ++row) {
    for (int col = 1; col <= host::kColumns; ++col) put_cell(screen, row, col);
  }
}

// Both calls write at a given position and leave the cursor alone, so callers place it separately.
// Attribute 0x9F goes out as 0x1F: the blink bit is dropped, the colours stay.
void ConsoleApiRenderer::put_cell(const host::Screen& screen, int row, int col) {
  const host::Cell& cell = screen.cell(row, col);
  const wchar_t glyph = static_cast<wchar_t>(host::cp437_code_point(cell.ch));
  const WORD attribute = static_cast<WORD>(cell.attr & kConsoleAttributeBits);
  DWORD done = 0;
  WriteConsoleOutputCharacterW(console_, &glyph, 1, at(row, col), &done);
  WriteConsoleOutputAttribute(console_, &attribute, 1, at(row, col), &done);
}

ScreenOutput::ScreenOutput(bool colour) : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or pipe, which makes it the test for a console.
  if (!GetConsoleMode(out_, &mode)) {
    sink_ = std::make_unique<HandleSink>(out_);
    renderer_ = std::make_unique<host::StreamRenderer>(*sink_, host::windows::locale_charset());
    return;
  }
  // A console: Unicode through WriteConsoleW, whatever its code page.
  sink_ = std::make_unique<ConsoleSink>(out_);
  if (!window_can_draw(out_)) {
    renderer_ = std::make_unique<host::StreamRenderer>(*sink_, host::Charset::kUtf8);
    return;
  }
  found_mode_ = mode;
  if (SetConsoleMode(out_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    // Taking the mode is not taking the sequences: one cursor move shows which it is.
    if (moves_cursor_as_asked(out_)) {
      mode_changed_ = true;
      renderer_ =
          std::make_unique<terminal::TerminalRenderer>(*sink_, colour, host::Charset::kUtf8);
      return;
    }
    // mode_changed_ is still false here, so the destructor will not restore the mode; it has to be
    // done now.
    SetConsoleMode(out_, mode);
  }
  renderer_ = std::make_unique<ConsoleApiRenderer>(out_);
}

// The mode goes back before the members are destroyed, so sequences still pending in the renderer
// must be flushed earlier.
ScreenOutput::~ScreenOutput() {
  if (mode_changed_) SetConsoleMode(out_, found_mode_);
}

}  // namespace zed::windows
