#include "platform/windows/vt_check.h"

namespace zed::windows {

namespace {
// Row 5, column 10 of the window: a place no console is already at after a move to its top
// left corner.
constexpr wchar_t kMove[] = L"\x1b[5;10H";
constexpr SHORT kRow = 5;
constexpr SHORT kColumn = 10;
// The cells the sequence covers where it is written as text.
constexpr SHORT kCovered = sizeof kMove / sizeof kMove[0] - 1;
}  // namespace

bool moves_cursor_as_asked(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO found;
  if (!GetConsoleScreenBufferInfo(console, &found)) return false;
  const SMALL_RECT window = found.srWindow;
  if (window.Right - window.Left + 1 < kColumn || window.Bottom - window.Top + 1 < kRow)
    return false;
  const COORD corner{window.Left, window.Top};
  CHAR_INFO cells[kCovered];
  const COORD size{kCovered, 1};
  const COORD first{0, 0};
  SMALL_RECT covered{corner.X, corner.Y, static_cast<SHORT>(corner.X + kCovered - 1), corner.Y};
  const bool saved = ReadConsoleOutputW(console, cells, size, first, &covered) != 0;

  bool moved = false;
  DWORD written = 0;
  if (SetConsoleCursorPosition(console, corner) &&
      WriteConsoleW(console, kMove, kCovered, &written, nullptr)) {
    CONSOLE_SCREEN_BUFFER_INFO now;
    moved = GetConsoleScreenBufferInfo(console, &now) &&
            now.dwCursorPosition.X == window.Left + kColumn - 1 &&
            now.dwCursorPosition.Y == window.Top + kRow - 1;
  }
  if (!moved && saved) WriteConsoleOutputW(console, cells, size, first, &covered);
  SetConsoleCursorPosition(console, found.dwCursorPosition);
  return moved;
}

}  // namespace zed::windows
