// The line on row 4 for a port the placement rule refuses, above the help screen's prompt.
#include "app/hook.h"
#include "platform/console.h"
#include "serial/port.h"

namespace zed {

namespace {
// show_help writes from row 5 down, so the reason stays readable above it.
constexpr int16_t kRefusalRow = 4;
constexpr int16_t kTextFg = 7;  // light grey
constexpr int16_t kTextBg = 0;  // black

constexpr Text kPort = text_of(" Port ");
constexpr Text kOnBoard = text_of(" is on the PC's system board: no serial card sits there.");
constexpr Text kOnUart = text_of(" would fall on the registers of the UART at ");
constexpr Text kFullStop = text_of(".");
constexpr Text kKeyboardIrq = text_of(" IRQ 1 is the keyboard's line.");
}  // namespace

bool write_port_refusal() {
  const PortPlacement p = port_placement(port_base, irq_line);
  // A sound placement returns before the cursor or colours are touched, so zed_main goes on with
  // the screen as it was.
  if (p.verdict == Placement::kSound) return false;
  move_cursor(kRefusalRow, 1);
  set_colours(kTextFg, kTextBg);
  if (p.verdict == Placement::kKeyboardIrq) {
    show_text(kKeyboardIrq);
    return true;
  }
  const bool on_uart = p.verdict == Placement::kOtherUart;
  screen_line.set(kPort, p.base, on_uart ? kOnUart : kOnBoard);
  // kOnBoard already ends its sentence, while kOnUart still needs an address: base 0x3FA with
  // other 0x3F8 gives " Port 3FA would fall on the registers of the UART at 3F8."
  if (on_uart) {
    screen_line.add_port(p.other);
    screen_line.add(kFullStop);
  }
  show_text(screen_line.text());
  return true;
}

}  // namespace zed
