// The screen model mirrored on a terminal with ECMA-48 sequences: cursor positioning, erase,
// and SGR colours from the PC palette; glyphs as UTF-8. Without colour (TERM=dumb, NO_COLOR)
// the same cells and moves go out with no colour sequence. Glyphs outside a UTF-8 locale as
// ASCII stand-ins.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/host/charset.h"
#include "platform/host/renderer.h"

namespace zed::terminal {

// The SGR parameters for a PC attribute byte: reset, blink for bit 7, then the foreground
// (30..37, bright 90..97) and background (40..47). The PC numbers its colours blue, green,
// red from bit 0 up; SGR numbers them red, green, blue.
std::string sgr_for_attribute(uint8_t attr);

// What a terminal needs to be shown normally again: default colours, the cursor visible.
// Async-signal-safe to write out.
inline constexpr char kTerminalRestoreSequence[] = "\x1b[0m\x1b[?25h";

class TerminalRenderer final : public host::Renderer {
 public:
  TerminalRenderer(host::ByteSink& sink, bool colour, host::Charset charset = host::Charset::kUtf8)
      : sink_(sink), colour_(colour), charset_(charset) {}

  void begin(const host::Screen& screen) override;
  void end(const host::Screen& screen) override;
  void cleared(const host::Screen& screen) override;
  void cursor_moved(const host::Screen& screen) override;
  void cell_written(const host::Screen& screen, int row, int col) override;
  void scrolled(const host::Screen& screen) override;
  void flush() override;

 private:
  void go_to(int row, int col);
  void use_attribute(uint8_t attr);
  void put_cell(const host::Screen& screen, int row, int col);

  host::ByteSink& sink_;
  bool colour_;
  host::Charset charset_;
  std::string pending_;
  // Where the terminal's cursor stands; row 0 when unknown (after the last column, where
  // terminals differ).
  int row_ = 0;
  int col_ = 0;
  int attr_ = -1;  // the attribute the terminal draws in, -1 when unknown
};

}  // namespace zed::terminal
