// port_open: chooses base and IRQ, programs the line, saves what it changes and opens the
// receive interrupt path.
#include <stddef.h>

#include "serial/flow_control.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed {

namespace {

using namespace uart;
using namespace pic;

constexpr int16_t kComCodes = kComPortCodes;

constexpr int16_t kHandshakeNone = 0;
constexpr int16_t kHandshakeXonXoff = 1;
constexpr int16_t kHandshakeCts = 2;
constexpr int16_t kParityEven = 2;  // stored as 3: enable and even select
constexpr int16_t kParityEvenField = 3;
constexpr int16_t kFirstDataBits = 5;

// The LCR value for a frame: word length, one stop bit, the parity field, no break, DLAB set.
uint16_t line_control(int16_t data_bits, int16_t parity) {
  uint16_t word = static_cast<uint16_t>(data_bits - kFirstDataBits) & LCR_WORD_BITS;
  uint16_t field = static_cast<uint16_t>(parity == kParityEven ? kParityEvenField : parity);
  return static_cast<uint16_t>(word | ((field << LCR_PARITY_SHIFT) & LCR_PARITY_FIELD) | LCR_DLAB);
}

// Port numbers are 16 bits wide: a base near 0xFFFF has registers that wrap to 0x0000, on
// every home alike.
uint16_t at(uint16_t base, uint16_t offset) {
  return static_cast<uint16_t>(base + offset);
}

// The register address fields lie one after the other in PortState, base_port first; each
// gets the base plus its register's offset, in the order the record lists them.
constexpr uint8_t kAddressOffsets[] = {0, RBR, THR, DLL, IER, DLM, IIR, LCR, MCR, LSR, MSR};
static_assert(offsetof(PortState, msr_port) - offsetof(PortState, base_port) ==
              (sizeof kAddressOffsets - 1) * sizeof(uint16_t));

void set_addresses(PortState& s, uint16_t base) {
  uint8_t* record = reinterpret_cast<uint8_t*>(&s) + offsetof(PortState, base_port);
  for (uint16_t i = 0; i < sizeof kAddressOffsets; ++i) {
    const uint16_t address = at(base, kAddressOffsets[i]);
    __builtin_memcpy(record + i * sizeof(uint16_t), &address, sizeof address);
  }
}

void program_line(PortState& s, int16_t data_bits, int16_t parity, int32_t baud) {
  s.baud = baud;
  s.line_programmed = 1;
  s.saved_lcr = port_in(s.lcr_port);
  s.lcr_shadow = line_control(data_bits, parity);
  port_out(s.lcr_port, s.lcr_shadow & 0xFF);
  s.saved_dll = port_in(s.dll_port);
  s.saved_dlm = port_in(s.dlm_port);
  // Signed 32-bit: a negative or over-fast rate still gives a defined (if useless) divisor.
  int32_t divisor = BAUD_CLOCK / baud;
  port_out(s.dll_port, static_cast<uint16_t>(divisor & 0xFF));
  port_out(s.dlm_port, static_cast<uint16_t>((divisor >> 8) & 0xFF));
  s.lcr_shadow = s.lcr_shadow & static_cast<uint16_t>(~LCR_DLAB);
  port_out(s.lcr_port, s.lcr_shadow & 0xFF);
}

}  // namespace

void port_open(int16_t port, int16_t irq, int16_t data_bits, int16_t parity, int32_t baud,
               int16_t handshake) {
  PortState& s = port_state;
  if (port == 0) {
    s.enabled = 0;
    return;
  }
  // One port at a time: hand the first one back before taking the next.
  if (s.is_open) port_close();

  if (handshake == kHandshakeXonXoff) {
    s.xon_xoff = 1;
  } else if (handshake == kHandshakeCts) {
    s.cts_flow = 1;
  } else if (handshake != kHandshakeNone) {
    s.xon_xoff = 1;
    s.cts_flow = 1;
  }

  const uint16_t base = port_address(port);
  if (port >= 1 && port <= kComCodes && irq == 0) irq = com_port_table[port - 1].irq;
  s.irq_vector = static_cast<uint16_t>(FIRST_VECTOR + irq);
  // Only the master controller's lines 1..7 are ours to take: IRQ 0 is the timer, and a line
  // outside 0..7 has no bit in this mask and no vector at 8 + IRQ.
  bool irq_usable = irq >= LOWEST_IRQ && irq <= HIGHEST_IRQ;
  s.pic_enable_mask = irq >= 0 && irq <= 15 ? static_cast<uint16_t>(~(1u << irq)) : 0xFFFF;
  set_addresses(s, base);

  if (baud != 0) program_line(s, data_bits, parity, baud);

  if (irq_usable) {
    s.saved_vector = get_vector(s.irq_vector);
    set_vector(s.irq_vector, interrupt_entry(rx_interrupt));
    s.vector_hooked = 1;
  }

  // The MCR found goes back at the close, loopback and all; while ZED runs the UART is on the
  // line: in loopback the carrier bit would echo ZED's own OUT2.
  s.saved_mcr = port_in(s.mcr_port);
  port_out(s.mcr_port, (port_in(s.mcr_port) | MCR_DTR | MCR_RTS | MCR_OUT2) & ~MCR_LOOP);

  if (irq_usable) {
    s.saved_pic_mask = port_in(PIC_MASK);
    port_out(PIC_MASK, port_in(PIC_MASK) & s.pic_enable_mask);
    s.saved_ier = port_in(s.ier_port);
    port_out(s.ier_port, IER_ERBFI);
    port_out(PIC_COMMAND, EOI);
  }

  // Clear a pending byte and pending interrupt, line-status and modem-status conditions.
  port_in(s.rbr_port);
  port_in(s.iir_port);
  port_in(s.lsr_port);
  port_in(s.msr_port);
  s.is_open = 1;
}

}  // namespace zed
