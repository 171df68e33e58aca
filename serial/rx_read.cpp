// The main line's side of the receive ring: whether bytes wait, taking one, emptying it.
#include "serial/flow_control.h"
#include "serial/line_status.h"
#include "serial/port.h"

namespace zed {

int16_t rx_ready() {
  PortState& s = port_state;
  // The MSR is read whatever the mode.
  if (carrier_lost() && s.carrier_watch == 2) {
    notify_host_event();
    return 0;
  }
  return s.rx_head != s.rx_tail ? 1 : 0;
}

int16_t rx_byte() {
  PortState& s = port_state;
  if (s.rx_head == s.rx_tail) return 0;
  if (s.rx_tail == kRxBufferSize) s.rx_tail = 0;

  // A plain decrement is a load, a subtract and a store; the handler must not add in between.
  interrupts_off();
  int16_t left = static_cast<int16_t>(s.rx_count - 1);
  s.rx_count = left;
  interrupts_on();

  // The XON goes out (or is given up) before the byte is taken; xoff_sent first, so the
  // handler may send a fresh XOFF should the ring fill again meanwhile.
  if (s.xoff_sent && left < flow::XON_BELOW) {
    s.xoff_sent = 0;
    tx_byte(flow::XON);
  }

  uint16_t tail = s.rx_tail;
  uint8_t byte = s.rx_buffer[tail];
  s.rx_tail = static_cast<uint16_t>(tail + 1);
  return byte;
}

void rx_flush() {
  PortState& s = port_state;
  // Positions and count in one step, so no byte arrives between them and the count stays the
  // number of unread bytes.
  interrupts_off();
  s.rx_tail = 0;
  s.rx_head = 0;
  s.rx_count = 0;
  bool resume = s.xoff_sent != 0;
  s.xoff_sent = 0;
  interrupts_on();
  // The peer was told to stop; with the ring empty it may go on.
  if (resume) tx_byte(flow::XON);
}

}  // namespace zed
