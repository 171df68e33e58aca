// The serial port driver: one 8250-family UART at a time, its state in one static record.
// Results that mean yes are 1 and no 0. Between port_open and port_close the receive handler
// rx_interrupt runs alongside the main-line operations; the fields it shares are volatile so
// every poll reads them afresh.
#pragma once

#include <stdint.h>

#include "platform/portio.h"
#include "platform/text.h"

namespace zed {

constexpr uint16_t kRxBufferSize = 1024;

// The standard ports by port code: code n is entry n - 1, its base address and default IRQ.
// Any other nonzero port value is itself the base address.
struct ComPort {
  uint16_t base;
  int16_t irq;
};
constexpr int16_t kComPortCodes = 4;
inline constexpr ComPort com_port_table[kComPortCodes] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// The base address port_open uses for a nonzero port: a code's from the table, else the value.
constexpr uint16_t port_address(int16_t port) {
  return port >= 1 && port <= kComPortCodes ? com_port_table[port - 1].base
                                            : static_cast<uint16_t>(port);
}

struct PortState {
  // Receive ring with a lazy wrap: a position of 1024 rests until its next use. It holds at
  // most 1,023 unread bytes (1,024 right after a reset or rx_flush); a byte that finds it full
  // is dropped and counted, never written over an unread one.
  volatile uint8_t rx_buffer[kRxBufferSize];
  volatile uint16_t rx_head;     // where rx_interrupt stores the next byte
  volatile uint16_t rx_tail;     // where rx_byte takes the next byte
  volatile int16_t rx_count;     // unread bytes; the XOFF and XON thresholds test it
  volatile uint32_t rx_dropped;  // bytes refused because the ring was full

  volatile uint16_t xon_xoff;   // XON/XOFF flow control is on
  volatile uint16_t cts_flow;   // tx_byte waits for CTS
  volatile uint16_t tx_paused;  // the peer sent XOFF and no XON since
  volatile uint16_t xoff_sent;  // this driver sent XOFF and no XON since

  int32_t baud;  // the rate of the last port_open with a nonzero rate
  uint16_t enabled;
  int16_t carrier_watch;

  uint16_t base_port;
  uint16_t rbr_port;
  uint16_t thr_port;
  uint16_t dll_port;
  uint16_t ier_port;
  uint16_t dlm_port;
  uint16_t iir_port;
  uint16_t lcr_port;
  uint16_t mcr_port;
  uint16_t lsr_port;
  uint16_t msr_port;

  uint16_t irq_vector;
  uint16_t pic_enable_mask;
  FarAddress saved_vector;
  uint16_t saved_pic_mask;
  uint16_t saved_ier;
  uint16_t saved_mcr;
  uint16_t saved_lcr;
  uint16_t saved_dll;
  uint16_t saved_dlm;
  uint16_t lcr_shadow;

  uint16_t is_open;          // port_open with a nonzero port ran and port_close has not
  uint16_t vector_hooked;    // this open put rx_interrupt on irq_vector, unmasked the IRQ, set IER
  uint16_t line_programmed;  // this open wrote LCR and divisor; port_close writes them back
};

extern PortState port_state;

// Where a UART may sit, for every home alike, decided before anything is opened. The driver
// uses the registers at base to base + 6 (modulo 65536); a base is refused when one of them
// lies on the PC's system board (000 to 0FF: DMA, both 8259s, the timer, the keyboard
// controller, CMOS; no serial card decodes there) or among another UART's eight registers
// without being that UART's base (the driver's writes would reach that UART's line). IRQ 1 is
// the keyboard's: a handler on its vector would leave the keyboard dead.
enum class Placement : uint16_t {
  kSound,
  kSystemBoard,          // on 000-0FF, none of them on the 8259
  kInterruptController,  // on 000-0FF, one of them on the 8259 at 020-021
  kOtherUart,            // among the registers of the UART at `other`
  kKeyboardIrq,
};
struct PortPlacement {
  Placement verdict;
  uint16_t base;        // the port, port codes 1..4 resolved to their bases
  uint16_t other;       // kOtherUart: that UART's base
  uint16_t other_slot;  // kOtherUart: its place in uart_bases (0 for COM1)
};
// The port and IRQ as port_open would take them; the other UARTs from uart_bases.
PortPlacement port_placement(int16_t port, int16_t irq);
// A UART decodes eight registers, base to base + 7; the driver uses the first seven.
constexpr uint16_t kUartRegisters = 8;
constexpr uint16_t kDriverRegisters = 7;

// Puts port_state back to its program-start values (every field 0, enabled 1,
// carrier_watch 2). The host homes and the tests use it to run the program more than once.
void port_state_reset();

// What a host that reports on a run asks of the driver, the one thing it asks: whether a port
// is open (port_open ran and port_close has not finished), whether an XOFF from the far side
// holds the transmitter, and whether tx_byte waits for CTS. Which port, and what the UART
// did, a home learns from the accesses its machine saw. ZED.COM never asks.
struct PortStatus {
  uint16_t open;
  uint16_t xoff_held;
  uint16_t cts_flow;
};
PortStatus port_status();

// Set-up and receive side. port_open with port 0 only disables the driver for the rest of the
// run; with another port it first closes a port still open. An IRQ outside 1..7 hooks no vector
// and leaves the 8259 and IER alone (no receive interrupts). port_close writes back only what
// the open changed, and does nothing when no port is open: the MCR found (loopback included:
// the open clears it for the run), and of the 8259's mask only the IRQ's own bit. rx_flush
// empties the ring and its count in one step and sends XON if an XOFF is out.
void port_open(int16_t port, int16_t irq, int16_t data_bits, int16_t parity, int32_t baud,
               int16_t handshake);
void port_close();
// Waits until the transmitter is empty (TEMT): the last byte has left the line. Only for a port
// open with a rate (one left as found may run at any rate, or not at all).
void tx_drain();
// port_close without its wait for the transmitter to empty: for a port where no UART answers,
// or a run ended because a wait never would.
void port_release();
void rx_flush();
void rx_interrupt();

// Main-line side. Before any port_open with a nonzero port (no register addresses yet) these
// touch no port and act as on a disabled driver: tx_byte gives 1, carrier_absent 0, tx_text and
// set_dtr do nothing, rx_ready and rx_byte see only the ring.
int16_t rx_ready();
int16_t rx_byte();
int16_t tx_byte(int16_t c);
int16_t carrier_absent();
// 1 when the LCR reads back what port_open wrote there (a UART answers), else 0. On an empty
// bus every register reads FF.
int16_t uart_answers();
void set_carrier_watch(int16_t mode);
void set_dtr(int16_t on);
void tx_text(Text text);
const char* driver_ident();

// Supplied by the host program: called only in carrier-watch mode 2, on the main line; must
// return at once and never call back into the driver.
void notify_host_event();

}  // namespace zed
