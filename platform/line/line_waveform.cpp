#include "platform/line/line_waveform.h"

#include <algorithm>

#include "platform/line/uart8250_regs.h"

namespace zed::host {

const char* const kWireNames[kWires] = {"TXD", "RXD", "DTR", "RTS", "CTS", "DSR", "DCD", "RI"};

namespace {
using namespace ns8250;

constexpr int kFirstWordLength = 5;

int data_bits(uint8_t lcr) {
  return kFirstWordLength + (lcr & LCR_WORD_BITS);
}

uint64_t clocks(uint16_t divisor) {
  return divisor == 0 ? 65536u : divisor;
}

int wire_of(LineEvent::Kind kind) {
  switch (kind) {
    case LineEvent::kDtr:
      return kWireDtr;
    case LineEvent::kRts:
      return kWireRts;
    case LineEvent::kCts:
      return kWireCts;
    case LineEvent::kDsr:
      return kWireDsr;
    case LineEvent::kDcd:
      return kWireDcd;
    case LineEvent::kRi:
      return kWireRi;
    default:
      return -1;
  }
}
}  // namespace

int character_bits(uint8_t lcr) {
  return 1 + data_bits(lcr) + ((lcr & LCR_PEN) ? 1 : 0) + ((lcr & LCR_STOP_BITS) ? 2 : 1);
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

Nanos bit_start(uint16_t divisor, int k) {
  return static_cast<uint64_t>(k) * clocks(divisor) * kSecond / BAUD_CLOCK;
}

Nanos character_length(uint16_t divisor, uint8_t lcr) {
  // Counted in half bits, for the 1.5 stop bits of a five-bit frame.
  uint64_t half_bits = 2 * (1 + static_cast<uint64_t>(data_bits(lcr)));
  if (lcr & LCR_PEN) half_bits += 2;
  if (lcr & LCR_STOP_BITS) {
    half_bits += data_bits(lcr) == kFirstWordLength ? 3 : 4;
  } else {
    half_bits += 2;
  }
  return half_bits * clocks(divisor) * kSecond / (2 * BAUD_CLOCK);
}

LineWaveform line_waveform(const LineRecord& record) {
  LineWaveform wave;
  wave.initial[kWireTxd] = wave.initial[kWireRxd] = true;
  const Nanos start = record.start_time();
  auto since_start = [start](Nanos at) { return at > start ? at - start : 0; };

  bool level[kWires] = {};
  bool named[kWires] = {};
  uint16_t divisor = kUnnamedDivisor;
  uint8_t lcr = kUnnamedLcr;
  Nanos free_at[2] = {0, 0};
  // A home may note a byte when it is done with it, after events that came later.
  std::vector<LineEvent> events = record.events();
  std::stable_sort(events.begin(), events.end(),
                   [](const LineEvent& a, const LineEvent& b) { return a.at < b.at; });
  for (const LineEvent& e : events) {
    const Nanos at = since_start(e.at);
    if (at > wave.end) wave.end = at;
    if (e.kind == LineEvent::kFrame) {
      divisor = e.divisor;
      lcr = e.value;
      continue;
    }
    if (e.kind == LineEvent::kTxd || e.kind == LineEvent::kRxd) {
      const int way = e.kind == LineEvent::kTxd ? kWireTxd : kWireRxd;
      WireByte byte{at > free_at[way] ? at : free_at[way],
                    character_length(divisor, lcr),
                    e.value,
                    e.flags,
                    divisor,
                    lcr};
      free_at[way] = byte.at + byte.length;
      if (free_at[way] > wave.end) wave.end = free_at[way];
      wave.bytes[way].push_back(byte);
      continue;
    }
    const int wire = wire_of(e.kind);
    if (wire < 0) continue;
    const bool high = e.value != 0;
    const bool first = !named[wire];
    named[wire] = true;
    if (first && at == 0) {
      wave.initial[wire] = level[wire] = high;  // as it stood when the run began
      continue;
    }
    if (high == level[wire]) continue;
    level[wire] = high;
    wave.changes[wire].push_back(LevelChange{at, high});
  }
  // The run's own end, where the home has set it, so the pictures show the line at rest after.
  if (record.stop_time() != kNever && since_start(record.stop_time()) > wave.end) {
    wave.end = since_start(record.stop_time());
  }
  return wave;
}

}  // namespace zed::host
