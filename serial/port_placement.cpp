// port_placement: the one rule for where a UART may sit, applied by every home before the port
// is opened.
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {
// The PC's system board decodes ports 000 to 0FF; a card on the bus has 100 and up.
constexpr uint16_t kLastBoardPort = 0xFF;
constexpr int16_t kKeyboardIrq = 1;
constexpr uint16_t kLastOffset = kDriverRegisters - 1;

// Whether the driver's registers, base to base + 6 modulo 65536, meet the `span` ports from
// `first` on: counted from first - 6, the base then lies within span + 6.
bool meets(uint16_t base, uint16_t first, uint16_t span) {
  return static_cast<uint16_t>(base + kLastOffset - first) < span + kLastOffset;
}
}  // namespace

PortPlacement port_placement(int16_t port, int16_t irq) {
  const uint16_t base = port_address(port);
  PortPlacement p{Placement::kSound, base, 0, 0};
  if (meets(base, pic::PIC_COMMAND, 2)) {
    p.verdict = Placement::kInterruptController;
  } else if (meets(base, 0, kLastBoardPort + 1)) {
    p.verdict = Placement::kSystemBoard;
  } else {
    uint16_t others[kUartSlots];
    uart_bases(others);
    for (uint16_t slot = 0; slot < kUartSlots; ++slot) {
      const uint16_t other = others[slot];
      if (other == 0 || other == base || !meets(base, other, kUartRegisters)) continue;
      p.verdict = Placement::kOtherUart;
      p.other = other;
      p.other_slot = slot;
      return p;
    }
    if (irq == kKeyboardIrq) p.verdict = Placement::kKeyboardIrq;
  }
  return p;
}

}  // namespace zed
