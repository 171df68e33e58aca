// Register offsets and bits of the 8250-family UART and the master 8259 interrupt controller,
// by their data-sheet names: the few the driver uses, free of host headers. The host side spells
// the whole register file in platform/line/uart8250_regs.h; a test holds the names both give to
// the same values.
#pragma once

#include <stdint.h>

namespace zed::uart {

// Offsets from the UART's base address. DLL and DLM share RBR/THR and IER while LCR_DLAB is set.
constexpr uint16_t RBR = 0;  // receive buffer (read)
constexpr uint16_t THR = 0;  // transmit holding (write)
constexpr uint16_t DLL = 0;  // divisor latch, low byte
constexpr uint16_t IER = 1;  // interrupt enable
constexpr uint16_t DLM = 1;  // divisor latch, high byte
constexpr uint16_t IIR = 2;  // interrupt identification
constexpr uint16_t LCR = 3;  // line control
constexpr uint16_t MCR = 4;  // modem control
constexpr uint16_t LSR = 5;  // line status
constexpr uint16_t MSR = 6;  // modem status

constexpr uint16_t IER_ERBFI = 0x01;  // interrupt on each received byte

constexpr uint16_t LCR_WORD_BITS = 0x03;     // data bits - 5
constexpr uint16_t LCR_PARITY_FIELD = 0x38;  // parity enable (PEN), even (EPS), stick
constexpr uint16_t LCR_PARITY_SHIFT = 3;
constexpr uint16_t LCR_DLAB = 0x80;  // divisor latch access

constexpr uint16_t MCR_DTR = 0x01;
constexpr uint16_t MCR_RTS = 0x02;
constexpr uint16_t MCR_OUT2 = 0x08;  // gates the UART's interrupt line onto the PC bus
constexpr uint16_t MCR_LOOP = 0x10;  // loopback: the outputs feed the UART's own inputs

constexpr uint16_t LSR_THRE = 0x20;  // transmit holding register empty
constexpr uint16_t LSR_TEMT = 0x40;  // holding and shift registers both empty

constexpr uint16_t MSR_CTS = 0x10;
constexpr uint16_t MSR_DCD = 0x80;  // carrier detect

// The divisor latch counts 16x clocks of the 1.8432 MHz crystal: divisor = 115200 / rate.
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
