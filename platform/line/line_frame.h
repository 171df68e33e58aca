// A character's shape on a serial line, rate (divisor latch) and frame (the LCR's frame bits),
// and the one place its arithmetic is written: how long a character takes, when each of its
// bits begins and what level it has. Both ends of a simulated line, the device line and the
// pictures of the line use these.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"
#include "serial/uart_regs.h"

namespace zed::line {

struct LineFrame {
  uint16_t divisor;  // 115200 / baud; 0 divides by 65536
  uint8_t lcr;       // only the frame bits count
};

// 1200 baud, 8 data bits, no parity, one stop bit: the line's rate and frame until a record or a
// UART names another.
constexpr LineFrame kFrame1200_8N1{96, uart::LCR_WORD_BITS};

// The word length that LCR_WORD_BITS == 0 selects.
constexpr int kFewestDataBits = 5;

// Crystal clocks (16x) per bit at this divisor.
uint32_t clocks_per_bit(uint16_t divisor);
// Data bits of a character in this frame, 5 to 8.
int data_bits(uint8_t lcr);
// 'N', 'O', 'E', 'M' (stick, marking) or 'S' (stick, spacing).
char parity_letter(uint8_t lcr);
// Bits of a character in this frame: start, data, parity, stop (a five-bit frame's one and a
// half stop bits count as two: the line stays marking either way).
int character_bits(uint8_t lcr);

// The whole character, start bit to the end of its stop bits (1.5 counted as such), in
// nanoseconds rounded down.
host::Nanos character_time(LineFrame frame);
// When bit `k` of a character begins, from its start bit's leading edge.
host::Nanos bit_start(uint16_t divisor, int k);
// The level of bit `k` of `byte` as sent: start bit low, data low bit first, parity, then
// the stop bits and the idle line, marking.
bool bit_level(uint8_t byte, uint8_t lcr, int k);

// Whether a receiver set to `b` reads a character sent at `a` as it was sent: the same word
// length and parity, and rates near enough for one character (a few percent). Stop bits may
// differ: a receiver checks only the first.
bool same_frame(LineFrame a, LineFrame b);
// The data bits a receiver set to `to` samples from `byte` sent at `from`: each bit read in
// its middle, at the receiver's bit time, from the sender's waveform.
uint8_t sampled_byte(uint8_t byte, LineFrame from, LineFrame to);

}  // namespace zed::line
