// A character's shape on a serial line: rate (divisor latch) and frame (the LCR's frame bits).
// Both ends of a simulated line use these to time characters and to tell what a receiver set
// to another rate or frame makes of one.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"

namespace zed::sim {

struct LineFrame {
  uint16_t divisor;  // 115200 / baud; 0 divides by 65536
  uint8_t lcr;       // only the frame bits count
};

// 1200 baud, 8 data bits, no parity, one stop bit.
constexpr LineFrame kFrame1200_8N1{96, 0x03};

// Start bit, data bits, parity bit, stop bits, in nanoseconds (rounded down).
host::Nanos character_time(LineFrame frame);
// Whether a receiver set to `b` reads a character sent at `a` as it was sent: the same word
// length and parity, and rates near enough for one character (a few percent). Stop bits may
// differ: a receiver checks only the first.
bool same_frame(LineFrame a, LineFrame b);
// The data bits a receiver set to `to` samples from `byte` sent at `from`: each bit read in
// its middle, at the receiver's bit time, from the sender's waveform.
uint8_t sampled_byte(uint8_t byte, LineFrame from, LineFrame to);

}  // namespace zed::sim
