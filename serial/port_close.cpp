// port_close: writes back what port_open changed, and only that.
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {
// The vector, the 8259's mask, IER and MCR.
void restore_control(PortState& s) {
  if (s.vector_hooked) {
    set_vector(s.irq_vector, s.saved_vector);
    port_out(pic::PIC_MASK, s.saved_pic_mask);
    port_out(s.ier_port, s.saved_ier);
  }
  // saved_mcr as set_dtr last left it.
  port_out(s.mcr_port, s.saved_mcr);
}

// The divisor and the LCR, when the open wrote them; then the port counts as closed.
void restore_line(PortState& s) {
  if (s.line_programmed) {
    port_out(s.lcr_port, uart::LCR_DLAB);
    port_out(s.dll_port, s.saved_dll);
    port_out(s.dlm_port, s.saved_dlm);
    port_out(s.lcr_port, s.saved_lcr);
  }
  s.is_open = 0;
  s.vector_hooked = 0;
  s.line_programmed = 0;
}
}  // namespace

void port_close() {
  PortState& s = port_state;
  if (!s.is_open) return;  // the saved fields hold nothing worth writing back
  restore_control(s);
  if (s.line_programmed) {
    // Bytes still in the transmitter leave at the rate they were sent at: a divisor put back
    // under a character being shifted out would garble it (and a key that cut the last pause
    // short brings close right behind the command).
    while (!(port_in(s.lsr_port) & uart::LSR_TEMT)) {
    }
  }
  restore_line(s);
}

void port_release() {
  PortState& s = port_state;
  if (!s.is_open) return;
  // Reads no port: it is what ends a run whose reads found nothing there.
  restore_control(s);
  restore_line(s);
}

}  // namespace zed
