// port_close: writes back what port_open changed, and only that.
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {
// The vector, the 8259's mask, IER and MCR.
void restore_control(PortState& s) {
  if (s.vector_hooked) {
    set_vector(s.irq_vector, s.saved_vector);
    // The 8259's mask bit by bit: this IRQ's bit as found, every other as it is now (another
    // program may have changed one while ZED ran).
    const uint16_t own = static_cast<uint16_t>(~s.pic_enable_mask & 0xFF);
    interrupts_off();
    port_out(pic::PIC_MASK, (port_in(pic::PIC_MASK) & ~own) | (s.saved_pic_mask & own));
    interrupts_on();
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
  // Bytes still in the transmitter leave at the rate they were sent at: a divisor put back
  // under a character being shifted out would garble it.
  if (s.line_programmed) tx_drain();
  restore_line(s);
}

void tx_drain() {
  const PortState& s = port_state;
  if (!s.is_open || !s.line_programmed) return;
  while (!(port_in(s.lsr_port) & uart::LSR_TEMT)) {
  }
}

void port_release() {
  PortState& s = port_state;
  if (!s.is_open) return;
  // Reads no UART register: it is what ends a run whose reads found nothing there.
  restore_control(s);
  restore_line(s);
}

}  // namespace zed
