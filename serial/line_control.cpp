// Carrier tests, the carrier-watch mode and DTR.
#include "serial/line_status.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

int16_t carrier_lost() {
  if (!port_known()) return 0;
  return (port_in(port_state.msr_port) & uart::MSR_DCD) ? 0 : 1;
}

int16_t carrier_absent() {
  if (!port_state.enabled) return 0;
  return carrier_lost();
}

int16_t uart_answers() {
  const PortState& s = port_state;
  if (!port_known()) return 0;
  // A port left as found (a rate of 0) wrote nothing to compare with.
  if (!s.line_programmed) return 1;
  return port_in(s.lcr_port) == (s.lcr_shadow & 0xFF) ? 1 : 0;
}

void set_carrier_watch(int16_t mode) {
  port_state.carrier_watch = mode;
}

void set_dtr(int16_t on) {
  PortState& s = port_state;
  if (!port_known()) return;
  // Dropping DTR clears the whole saved value, so port_close leaves every MCR output low.
  s.saved_mcr = on ? (s.saved_mcr | uart::MCR_DTR) : 0;
  // Never loopback while the port is open, whatever the MCR found held.
  port_out(s.mcr_port, (s.saved_mcr | uart::MCR_RTS | uart::MCR_OUT2) & ~uart::MCR_LOOP);
}

}  // namespace zed
