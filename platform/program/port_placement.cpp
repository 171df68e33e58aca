/*
 * Turns a command tail into the one-line messages about its port. The refusal path reads the base
 * and IRQ out of the tail, runs the driver's placement rule against the given machine and words
 * its verdict; the other path only names the port again after a run. Both return the text without
 * printing it, so the caller adds the program's name and the newline.
 */
#include "platform/program/port_placement.h"

#include <stdint.h>

#include <cstdio>

#include "platform/program/device_home.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed::program {

namespace {
// The rule reads the UARTs through portio.h, from whatever machine is installed.
PortPlacement placement_on(host::Machine* machine, uint16_t base, int irq) {
  // The installed machine is shared by all port access, so the previous one is put back once the
  // rule has read its ports.
  host::Machine* installed = host::installed_machine();
  host::install_machine(machine);
  const PortPlacement p = port_placement(static_cast<int16_t>(base), static_cast<int16_t>(irq));
  host::install_machine(installed);
  return p;
}
}  // namespace

std::string refused_port(const std::string& command_tail, host::Machine* machine) {
  uint16_t base = 0;
  int irq = 0;
  if (!port_named_by(command_tail, base, irq)) return "";
  const PortPlacement p = placement_on(machine, base, irq);
  // The cast wraps at 16 bits, so a base close to FFFF gives a last register near 0000.
  const unsigned last = static_cast<uint16_t>(base + kDriverRegisters - 1);
  char text[160];
  // The text has no initial value: each refusing verdict must fill it before the return below.
  switch (p.verdict) {
    case Placement::kSound:
      return "";
    case Placement::kInterruptController:
      std::snprintf(text, sizeof text,
                    "no UART can sit at port %03X: its registers %03X to %03X would cover the 8259 "
                    "interrupt controller at %03X and %03X",
                    base, base, last, pic::PIC_COMMAND, pic::PIC_MASK);
      break;
    case Placement::kSystemBoard:
      std::snprintf(text, sizeof text,
                    "no UART can sit at port %03X: its registers %03X to %03X would fall on the "
                    "PC's system board (000 to 0FF), where no serial card decodes",
                    base, base, last);
      break;
    // Slots count from 0, so slot 1 is reported as COM2.
    case Placement::kOtherUart:
      std::snprintf(text, sizeof text,
                    "no UART can sit at port %03X: its registers %03X to %03X would fall on "
                    "COM%u's at %03X to %03X",
                    base, base, last, p.other_slot + 1u, p.other,
                    static_cast<uint16_t>(p.other + kUartRegisters - 1));
      break;
    case Placement::kKeyboardIrq:
      std::snprintf(text, sizeof text,
                    "IRQ 1 is the keyboard's line: no serial card can use it, and a handler on "
                    "its vector would leave the keyboard dead");
      break;
  }
  return text;
}

std::string no_uart_answers(const std::string& command_tail) {
  uint16_t base = 0;
  int irq = 0;
  port_named_by(command_tail, base, irq);
  // With a four-digit port the line takes 42 characters, well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "no UART answers at port %03X: nothing sent", base);
  return text;
}

}  // namespace zed::program
