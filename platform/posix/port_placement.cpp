#include "platform/posix/port_placement.h"

#include <stdint.h>

#include <cstdio>

#include "platform/posix/device_home.h"
#include "serial/uart_regs.h"

namespace zed::posix {

std::string refused_port(const std::string& command_tail) {
  uint16_t base = 0;
  int irq = 0;
  if (!port_named_by(command_tail, base, irq)) return "";
  const uint16_t last = static_cast<uint16_t>(base + uart::MSR);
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
