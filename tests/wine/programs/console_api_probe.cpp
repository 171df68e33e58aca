// console_api_probe.exe: draws a screen through the console-API renderer (the drawing zed.exe
// uses where the console takes no virtual-terminal sequences) and reads the console's cells
// back: exit 0 when every cell of the 80 x 25 shows the model's glyph in its colours and the
// cursor stands where the model's does, else 1 with the first difference on standard error.
// With the argument "screen-output" the drawing is the one zed.exe picks for the console
// (ScreenOutput): on a console that takes the virtual-terminal mode but writes the sequences
// as text, only the console API's drawing passes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>

#include "platform/host/cp437.h"
#include "platform/host/screen.h"
#include "platform/windows/console_output.h"

namespace {
constexpr WORD kAttributeBits = 0x7F;

void write(zed::host::Screen& screen, const char* text) {
  screen.write_line(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)));
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool chosen = argc > 1 && std::wcscmp(argv[1], L"screen-output") == 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) {
    std::fprintf(stderr, "standard output is no console\n");
    return 2;
  }
  // Where the renderer puts row 1: the window's top when it begins.
  SHORT top = info.srWindow.Top;
  if (top + zed::host::kRows > info.dwSize.Y)
    top = static_cast<SHORT>(info.dwSize.Y - zed::host::kRows);
  zed::host::Screen screen;
  std::optional<zed::windows::ScreenOutput> output;
  std::optional<zed::windows::ConsoleApiRenderer> api;
  if (chosen) {
    output.emplace(true);
  } else {
    api.emplace(out);
  }
  zed::host::Renderer& renderer = chosen ? output->renderer() : *api;
  screen.set_listener(&renderer);
  renderer.begin(screen);
  screen.set_colours(14, 4);
  screen.clear();
  // The title's shade and double line, then enough lines to scroll the window once.
  const uint8_t shade[] = {177, 177, 205, 205, 'Z', 'E', 'D'};
  screen.write_text(shade, sizeof shade);
  screen.set_colours(7, 0);
  for (int i = 0; i < 24; ++i) write(screen, "line of text");
  screen.set_colours(31, 1);  // blink: not drawn as blink
  write(screen, "last");
  screen.move_cursor(5, 10);
  renderer.end(screen);

  GetConsoleScreenBufferInfo(out, &info);
  for (int row = 1; row <= zed::host::kRows; ++row) {
    wchar_t glyphs[zed::host::kColumns];
    WORD attributes[zed::host::kColumns];
    DWORD got = 0;
    const COORD at{0, static_cast<SHORT>(top + row - 1)};
    ReadConsoleOutputCharacterW(out, glyphs, zed::host::kColumns, at, &got);
    ReadConsoleOutputAttribute(out, attributes, zed::host::kColumns, at, &got);
    for (int col = 1; col <= zed::host::kColumns; ++col) {
      const zed::host::Cell& cell = screen.cell(row, col);
      const wchar_t want = static_cast<wchar_t>(zed::host::cp437_code_point(cell.ch));
      const WORD want_attr = static_cast<WORD>(cell.attr & kAttributeBits);
      if (glyphs[col - 1] != want || (attributes[col - 1] & 0xFF) != want_attr) {
        std::fprintf(stderr, "row %d col %d: U+%04X in %02X, the model U+%04X in %02X\n", row, col,
                     glyphs[col - 1], attributes[col - 1], want, want_attr);
        return 1;
      }
    }
  }
  if (info.dwCursorPosition.X != 9 || info.dwCursorPosition.Y != top + 4) {
    std::fprintf(stderr, "cursor at %d,%d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y);
    return 1;
  }
  return 0;
}
