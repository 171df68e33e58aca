// The receive interrupt handler: one byte per interrupt into the ring, XON/XOFF obeyed and sent.
#include "serial/flow_control.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {

// Whether storing one more byte would overtake rx_tail. Positions run 0..1024 with a lazy wrap
// and the ring reads as empty exactly when rx_head == rx_tail, so a store must never make the
// head land on the tail: the byte at slot (rx_head == 1024 ? 0 : rx_head) moves the head to
// slot + 1. The one other full state is head 1024 over tail 0: all 1,024 cells unread, which
// only a reader that has not moved since the ring was emptied at 0 allows. So the ring holds
// at most 1,023 unread bytes, or 1,024 right after a reset or flush.
inline bool ring_full(uint16_t head, uint16_t tail) {
  uint16_t slot = head == kRxBufferSize ? 0 : head;
  return slot + 1 == tail || (head == kRxBufferSize && tail == 0);
}

}  // namespace

void rx_interrupt() {
  PortState& s = port_state;
  port_out(pic::PIC_COMMAND, pic::EOI);
  uint8_t byte = static_cast<uint8_t>(port_in(s.rbr_port));
  bool flow = s.xon_xoff != 0;

  if (flow && byte == flow::XOFF) {
    s.tx_paused = 1;
  } else if (flow && byte == flow::XON) {
    s.tx_paused = 0;
  } else {
    uint16_t head = s.rx_head;
    if (ring_full(head, s.rx_tail)) {
      // The byte is lost, not the unread ones; the head keeps its place (no wrap either, which
      // would make a full ring read as empty).
      s.rx_dropped = s.rx_dropped + 1;
    } else {
      if (head == kRxBufferSize) head = 0;
      s.rx_buffer[head] = byte;
      s.rx_head = static_cast<uint16_t>(head + 1);
      s.rx_count = static_cast<int16_t>(s.rx_count + 1);
    }
  }

  // Checked on every interrupt, control bytes too.
  if (flow && !s.xoff_sent && s.rx_count > flow::XOFF_ABOVE) {
    while (!(port_in(s.lsr_port) & uart::LSR_THRE)) {
    }
    port_out(s.thr_port, flow::XOFF);
    s.xoff_sent = 1;
  }
}

}  // namespace zed
