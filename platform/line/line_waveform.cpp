/*
 * Replays a line record in time order and works out what each wire did: when each byte occupies
 * TXD or RXD, when each modem line changes level, and when the picture ends. A single pass carries
 * the state that gives events their meaning: the rate and frame now in force, the time each data
 * wire is next free, and each modem line's level. A frame event therefore shapes only the bytes
 * that follow it.
 */
#include "platform/line/line_waveform.h"

#include <algorithm>

namespace zed::line {

const char* const kWireNames[kWires] = {"TXD", "RXD", "DTR", "RTS", "CTS", "DSR", "DCD", "RI"};

namespace {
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

LineWaveform line_waveform(const LineRecord& record) {
  LineWaveform wave;
  wave.initial[kWireTxd] = wave.initial[kWireRxd] = true;
  const host::Nanos start = record.start_time();
  auto since_start = [start](host::Nanos at) { return at > start ? at - start : 0; };

  bool level[kWires] = {};
  bool named[kWires] = {};
  uint16_t divisor = kFrame1200_8N1.divisor;
  uint8_t lcr = kFrame1200_8N1.lcr;
  host::Nanos free_at[2] = {0, 0};
  // A home may note a byte when it is done with it, after events that came later.
  std::vector<LineEvent> events = record.events();
  // Stability matters: a frame noted just before a byte with the same time must still come first,
  // or the byte would get the old rate.
  std::stable_sort(events.begin(), events.end(),
                   [](const LineEvent& a, const LineEvent& b) { return a.at < b.at; });
  for (const LineEvent& e : events) {
    const host::Nanos at = since_start(e.at);
    if (at > wave.end) wave.end = at;
    if (e.kind == LineEvent::kFrame) {
      divisor = e.divisor;
      lcr = e.value;
      continue;
    }
    if (e.kind == LineEvent::kTxd || e.kind == LineEvent::kRxd) {
      const int way = e.kind == LineEvent::kTxd ? kWireTxd : kWireRxd;
      // Two TXD bytes noted at 0 under 1200 8N1, ten bits or about 8.33 ms each, start at 0 and
      // 8.33 ms.
      WireByte byte{at > free_at[way] ? at : free_at[way],
                    character_time(LineFrame{divisor, lcr}),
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
    // Only a first mention at time 0 sets the initial level; a line first named later counts as
    // having been low until then.
    if (first && at == 0) {
      wave.initial[wire] = level[wire] = high;  // as it stood when the run began
      continue;
    }
    if (high == level[wire]) continue;
    level[wire] = high;
    wave.changes[wire].push_back(LevelChange{at, high});
  }
  // The run's own end, where the home has set it, so the pictures show the line at rest after.
  if (record.stop_time() != host::kNever && since_start(record.stop_time()) > wave.end) {
    wave.end = since_start(record.stop_time());
  }
  return wave;
}

}  // namespace zed::line
