/*
 * Collects the ports of main-line reads and writes, and works out UART bases from that set on
 * demand.
 */
#include "platform/host/driver_ports.h"

#include "serial/uart_regs.h"

namespace zed::host {

void DriverPorts::note(const MachineCall& call) {
  if (call.main_line && (call.kind == MachineCall::kIn || call.kind == MachineCall::kOut)) {
    touched(call.port);
  }
}

void DriverPorts::touched(uint16_t port) {
  // The 8259's registers belong to no UART.
  if (port == pic::PIC_COMMAND || port == pic::PIC_MASK) return;
  // Kept raw, since a lower register touched later can still change its base.
  if (!any_) first_ = port;
  any_ = true;
  touched_.set(port);
}

uint16_t DriverPorts::base_of(uint16_t port) const {
  // Farthest first, so the lowest touched port wins: with 0x3F8 and 0x3F9 touched, 0x3FA gives
  // 0x3F8.
  for (uint16_t below = uart::MSR; below > 0; --below) {
    const uint16_t candidate = static_cast<uint16_t>(port - below);
    if (touched_.test(candidate)) return candidate;
  }
  return port;
}

}  // namespace zed::host
