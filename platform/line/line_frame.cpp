#include "platform/line/line_frame.h"

namespace zed::line {

using namespace uart;

uint32_t clocks_per_bit(uint16_t divisor) {
  return divisor == 0 ? 65536u : divisor;
}

int data_bits(uint8_t lcr) {
  return kFewestDataBits + (lcr & LCR_WORD_BITS);
}

char parity_letter(uint8_t lcr) {
  if (!(lcr & LCR_PEN)) return 'N';
  // Stick parity: the parity bit is the complement of the even-parity select.
  if (lcr & LCR_STICK) return (lcr & LCR_EPS) ? 'S' : 'M';
  return (lcr & LCR_EPS) ? 'E' : 'O';
}

int character_bits(uint8_t lcr) {
  return 1 + data_bits(lcr) + ((lcr & LCR_PEN) ? 1 : 0) + ((lcr & LCR_STOP_BITS) ? 2 : 1);
}

host::Nanos character_time(LineFrame frame) {
  // Counted in half bits, for the 1.5 stop bits of a five-bit frame.
  uint64_t half_bits = 2 * (1 + static_cast<uint64_t>(data_bits(frame.lcr)));
  if (frame.lcr & LCR_PEN) half_bits += 2;
  if (frame.lcr & LCR_STOP_BITS) {
    half_bits += data_bits(frame.lcr) == kFewestDataBits ? 3 : 4;
  } else {
    half_bits += 2;
  }
  return half_bits * clocks_per_bit(frame.divisor) * host::kSecond / (2 * BAUD_CLOCK);
}

host::Nanos bit_start(uint16_t divisor, int k) {
  return static_cast<uint64_t>(k) * clocks_per_bit(divisor) * host::kSecond / BAUD_CLOCK;
}

bool bit_level(uint8_t byte, uint8_t lcr, int k) {
  const int n = data_bits(lcr);
  if (k == 0) return false;
  if (k <= n) return (byte >> (k - 1)) & 1;
  if (k == n + 1 && (lcr & LCR_PEN)) {
    if (lcr & LCR_STICK) return !(lcr & LCR_EPS);
    const bool odd_ones = __builtin_popcount(byte & ((1u << n) - 1)) & 1;
    return (lcr & LCR_EPS) ? odd_ones : !odd_ones;
  }
  return true;
}

bool same_frame(LineFrame a, LineFrame b) {
  constexpr uint8_t kShape = LCR_WORD_BITS | LCR_PARITY_FIELD;
  if ((a.lcr & kShape) != (b.lcr & kShape)) return false;
  // Rates close enough that the receiver still reads its stop bit inside the sender's: it
  // resynchronises on each start bit, so the drift over one character is all that counts.
  uint64_t stop = 1 + static_cast<uint64_t>(data_bits(b.lcr)) + ((b.lcr & LCR_PEN) ? 1 : 0);
  uint64_t k = (2 * stop + 1) * clocks_per_bit(b.divisor) /
               (2 * static_cast<uint64_t>(clocks_per_bit(a.divisor)));
  return k == stop;
}

uint8_t sampled_byte(uint8_t byte, LineFrame from, LineFrame to) {
  uint64_t tx_bit = clocks_per_bit(from.divisor);
  uint64_t rx_bit = clocks_per_bit(to.divisor);
  uint8_t out = 0;
  for (int j = 1; j <= data_bits(to.lcr); ++j) {
    // The middle of the receiver's bit j, measured in the sender's bits.
    uint64_t k = (2 * static_cast<uint64_t>(j) + 1) * rx_bit / (2 * tx_bit);
    if (bit_level(byte, from.lcr, static_cast<int>(k > 64 ? 64 : k))) out |= 1u << (j - 1);
  }
  return out;
}

}  // namespace zed::line
