// The 8250/16450 UART and the master 8259 interrupt controller by their data-sheet names:
// offsets from the base address and the bits of each register. Free of host headers, the one
// spelling of them for the driver, the simulated chip, the line's views, the device line, the
// homes and the DOS test programs.
#pragma once

#include <stdint.h>

namespace zed::uart {

// Offsets. RBR/THR and IER become DLL and DLM while LCR_DLAB is set.
constexpr uint16_t RBR = 0;  // receive buffer (read)
constexpr uint16_t THR = 0;  // transmit holding (write)
constexpr uint16_t DLL = 0;  // divisor latch, low byte
constexpr uint16_t IER = 1;  // interrupt enable
constexpr uint16_t DLM = 1;  // divisor latch, high byte
constexpr uint16_t IIR = 2;  // interrupt identification (read; writes are ignored)
constexpr uint16_t LCR = 3;  // line control
constexpr uint16_t MCR = 4;  // modem control
constexpr uint16_t LSR = 5;  // line status
constexpr uint16_t MSR = 6;  // modem status
constexpr uint16_t SCR = 7;  // scratch
constexpr uint16_t REGISTER_COUNT = 8;

// IER
constexpr uint8_t IER_ERBFI = 0x01;  // received data available
constexpr uint8_t IER_ETBEI = 0x02;  // transmit holding register empty
constexpr uint8_t IER_ELSI = 0x04;   // receiver line status
constexpr uint8_t IER_EDSSI = 0x08;  // modem status
constexpr uint8_t IER_WRITABLE = 0x0F;

// IIR: bit 0 clear means an interrupt is pending; bits 1-2 name the highest one.
constexpr uint8_t IIR_NO_INTERRUPT = 0x01;
constexpr uint8_t IIR_LINE_STATUS = 0x06;
constexpr uint8_t IIR_RX_DATA = 0x04;
constexpr uint8_t IIR_THRE = 0x02;
constexpr uint8_t IIR_MODEM_STATUS = 0x00;

// LCR
constexpr uint8_t LCR_WORD_BITS = 0x03;  // data bits - 5
constexpr uint8_t LCR_STOP_BITS = 0x04;  // two stop bits (1.5 with five data bits)
constexpr uint8_t LCR_PEN = 0x08;        // parity enable
constexpr uint8_t LCR_EPS = 0x10;        // even parity select
constexpr uint8_t LCR_STICK = 0x20;      // stick parity
constexpr uint8_t LCR_BREAK = 0x40;
constexpr uint8_t LCR_DLAB = 0x80;  // divisor latch access
// Parity as one field (enable, even, stick), as a driver writes it.
constexpr uint8_t LCR_PARITY_FIELD = LCR_PEN | LCR_EPS | LCR_STICK;
constexpr uint8_t LCR_PARITY_SHIFT = 3;
// The bits that shape a character on the line.
constexpr uint8_t LCR_FRAME = LCR_WORD_BITS | LCR_STOP_BITS | LCR_PEN | LCR_EPS | LCR_STICK;

// MCR
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;  // on a PC card: gates INTRPT onto the IRQ line
constexpr uint8_t MCR_LOOP = 0x10;
constexpr uint8_t MCR_WRITABLE = 0x1F;

// LSR
constexpr uint8_t LSR_DR = 0x01;    // data ready
constexpr uint8_t LSR_OE = 0x02;    // overrun error
constexpr uint8_t LSR_PE = 0x04;    // parity error
constexpr uint8_t LSR_FE = 0x08;    // framing error
constexpr uint8_t LSR_BI = 0x10;    // break interrupt
constexpr uint8_t LSR_THRE = 0x20;  // transmit holding register empty
constexpr uint8_t LSR_TEMT = 0x40;  // transmitter empty: holding and shift register
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

// MSR: deltas in the low half (cleared by a read), the inputs in the high half.
constexpr uint8_t MSR_DCTS = 0x01;
constexpr uint8_t MSR_DDSR = 0x02;
constexpr uint8_t MSR_TERI = 0x04;  // RI went from on to off
constexpr uint8_t MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = 0x0F;
constexpr uint8_t MSR_INPUTS = 0xF0;

// The divisor latch counts 16x clocks of a 1.8432 MHz crystal: the line runs at 115200 /
// divisor baud; a divisor of 0 divides by 65536.
constexpr int32_t BAUD_CLOCK = 115200;

}  // namespace zed::uart

namespace zed::pic {

constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;  // bit n set keeps IRQ n from interrupting
constexpr uint16_t EOI = 0x20;       // non-specific end of interrupt

constexpr uint16_t FIRST_VECTOR = 8;  // IRQ n arrives on vector 8 + n
constexpr int16_t LOWEST_IRQ = 1;     // IRQ 0 is the system timer's
constexpr int16_t HIGHEST_IRQ = 7;    // the master controller's last line

}  // namespace zed::pic
