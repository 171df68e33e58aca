#include "platform/line/line_frame.h"

#include "platform/line/uart8250_regs.h"

namespace zed::sim {

namespace {

using namespace ns8250;

constexpr uint8_t kFirstWordLength = 5;

uint32_t clocks(uint16_t divisor) {
  return divisor == 0 ? 65536u : divisor;
}

int data_bits(uint8_t lcr) {
  return kFirstWordLength + (lcr & LCR_WORD_BITS);
}

// The parity bit a sender puts after the data bits.
int parity_bit(uint8_t byte, uint8_t lcr) {
  if (lcr & LCR_STICK) return (lcr & LCR_EPS) ? 0 : 1;
  int ones = __builtin_popcount(byte & ((1u << data_bits(lcr)) - 1));
  bool even = (lcr & LCR_EPS) != 0;
  return even ? ones & 1 : (ones & 1) ^ 1;
}

// The level of bit `k` of a character as sent: start, data (low bit first), parity, then the
// stop bits and the idle line, all marking.
int level(uint8_t byte, uint8_t lcr, uint32_t k) {
  uint32_t n = static_cast<uint32_t>(data_bits(lcr));
  if (k == 0) return 0;
  if (k <= n) return (byte >> (k - 1)) & 1;
  if (k == n + 1 && (lcr & LCR_PEN)) return parity_bit(byte, lcr);
  return 1;
}

}  // namespace

host::Nanos character_time(LineFrame frame) {
  // Counted in half bits, for the 1.5 stop bits of a five-bit frame.
  uint64_t half_bits = 2 * (1 + static_cast<uint64_t>(data_bits(frame.lcr)));
  if (frame.lcr & LCR_PEN) half_bits += 2;
  if (frame.lcr & LCR_STOP_BITS) {
    half_bits += data_bits(frame.lcr) == kFirstWordLength ? 3 : 4;
  } else {
    half_bits += 2;
  }
  return half_bits * clocks(frame.divisor) * host::kSecond / (2 * BAUD_CLOCK);
}

bool same_frame(LineFrame a, LineFrame b) {
  constexpr uint8_t kShape = LCR_WORD_BITS | LCR_PEN | LCR_EPS | LCR_STICK;
  if ((a.lcr & kShape) != (b.lcr & kShape)) return false;
  // Rates close enough that the receiver still reads its stop bit inside the sender's: it
  // resynchronises on each start bit, so the drift over one character is all that counts.
  uint64_t stop = 1 + static_cast<uint64_t>(data_bits(b.lcr)) + ((b.lcr & LCR_PEN) ? 1 : 0);
  uint64_t k = (2 * stop + 1) * clocks(b.divisor) / (2 * static_cast<uint64_t>(clocks(a.divisor)));
  return k == stop;
}

uint8_t sampled_byte(uint8_t byte, LineFrame from, LineFrame to) {
  uint64_t tx_bit = clocks(from.divisor);
  uint64_t rx_bit = clocks(to.divisor);
  uint8_t out = 0;
  for (int j = 1; j <= data_bits(to.lcr); ++j) {
    // The middle of the receiver's bit j, measured in the sender's bits.
    uint64_t k = (2 * static_cast<uint64_t>(j) + 1) * rx_bit / (2 * tx_bit);
    if (level(byte, from.lcr, static_cast<uint32_t>(k > 64 ? 64 : k))) out |= 1u << (j - 1);
  }
  return out;
}

}  // namespace zed::sim
