// Sending: one byte with the CTS, XOFF and transmitter waits, and a whole text.
#include "serial/line_status.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {

// Asked after a wait's condition failed: the MSR is read on every such pass, in every mode
// (on the host homes that read is also where a waiting interrupt gets in).
bool give_up() {
  return carrier_lost() && port_state.carrier_watch != 0;
}

}  // namespace

int16_t tx_byte(int16_t c) {
  PortState& s = port_state;
  if (!s.enabled || !port_known()) return 1;

  if (s.cts_flow) {
    while (!(port_in(s.msr_port) & uart::MSR_CTS)) {
      if (give_up()) return 0;
    }
  }
  while (s.tx_paused) {
    if (give_up()) return 0;
  }
  for (;;) {
    // THRE seen and THR written with interrupts held off, so the handler's XOFF cannot land
    // between the two and be overwritten. Between passes interrupts are on.
    interrupts_off();
    if (port_in(s.lsr_port) & uart::LSR_THRE) {
      port_out(s.thr_port, static_cast<uint16_t>(c) & 0xFF);
      interrupts_on();
      return 1;
    }
    interrupts_on();
    if (give_up()) return 0;
  }
}

void tx_text(Text text) {
  PortState& s = port_state;
  if (!s.enabled || !port_known()) return;
  for (uint16_t i = 0; i < text.length; ++i) {
    // No carrier test after a byte that was given up.
    bool failed = tx_byte(text.at(i)) == 0 || carrier_lost();
    if (failed && s.carrier_watch == 2) {
      notify_host_event();
      return;
    }
  }
}

}  // namespace zed
