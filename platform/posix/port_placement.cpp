/*
 * Decides whether the port a command tail names can hold a UART, and words the refusal when it
 * cannot. The simulated PC's own UARTs are checked first, when asked for, then the interrupt
 * controller for every run; an empty text means accepted.
 */
#include "platform/posix/port_placement.h"

#include <stdint.h>

#include <cstdio>

#include "platform/posix/device_home.h"
#include "platform/sim/pc.h"
#include "serial/uart_regs.h"

namespace zed::posix {

namespace {
// A UART decodes eight registers, base to base + 7.
constexpr uint16_t kUartRegisters = 8;

// The simulated UART whose registers one of the driver's falls on, when `base` is not its
// own; 0 when there is none.
int neighbour_at(uint16_t base) {
  for (int i = 0; i < sim::kComPorts; ++i) {
    const uint16_t other = sim::kComPortTable[i].base;
    if (other == base) continue;
    for (uint16_t offset = 0; offset <= uart::MSR; ++offset) {
      const uint16_t port = static_cast<uint16_t>(base + offset);
      // The cast makes one comparison test both ends of the range, as a port below the other base
      // wraps to a large number. For a neighbour at 3F8 and a base of 3F4, offset 0 gives FFFC and
      // passes, while offset 4 gives 0 and is a hit.
      if (static_cast<uint16_t>(port - other) < kUartRegisters) return i + 1;
    }
  }
  return 0;
}
}  // namespace

std::string refused_port(const std::string& command_tail, bool simulated_pc) {
  uint16_t base = 0;
  int irq = 0;
  if (!port_named_by(command_tail, base, irq)) return "";
  const uint16_t last = static_cast<uint16_t>(base + uart::MSR);
  if (const int com = simulated_pc ? neighbour_at(base) : 0) {
    const uint16_t other = sim::kComPortTable[com - 1].base;
    char text[160];
    std::snprintf(text, sizeof text,
                  "no UART can sit at port %03X on the simulated PC: its registers %03X to %03X "
                  "would fall on COM%d's at %03X to %03X",
                  base, base, last, com, other, static_cast<uint16_t>(other + kUartRegisters - 1));
    return text;
  }
  // Each register is tested, not just the base: with the controller at 20 and 21, base 1C is
  // refused because its offset 4 falls on 20.
  for (uint16_t offset = 0; offset <= uart::MSR; ++offset) {
    const uint16_t port = static_cast<uint16_t>(base + offset);
    if (port != pic::PIC_COMMAND && port != pic::PIC_MASK) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "no UART can sit at port %03X: its registers %03X to %03X would cover the 8259 "
                  "interrupt controller at %03X and %03X",
                  base, base, last, pic::PIC_COMMAND, pic::PIC_MASK);
    return text;
  }
  return "";
}

}  // namespace zed::posix
