#include "platform/line/line_vcd.h"

#include <algorithm>
#include <vector>

#include "platform/line/line_waveform.h"

namespace zed::line {

namespace {
// Decoders take one sample per time unit: a microsecond keeps even 115200 baud (8.7 units a
// bit) readable, and a run of seconds small.
constexpr host::Nanos kUnit = 1000;

struct Change {
  uint64_t at;  // in units
  uint8_t wire;
  bool high;
};

uint64_t units(host::Nanos at) {
  return (at + kUnit / 2) / kUnit;
}

// One printable character per wire; '#' and '$' are left out, since they begin a time and a
// keyword and some readers take them so.
char code_of(int wire) {
  static constexpr char kCodes[] = "!\"%&'()*";
  return kCodes[wire];
}

const char* comment_for(VcdTimes times) {
  switch (times) {
    case VcdTimes::kDevice:
      return "zed --device: the times the bytes left for the device and arrived from it; a "
             "frame starts at its time or at the end of the frame before, whichever is later "
             "(one read brings several bytes at once). Modem lines change when zed set them "
             "or saw them change.";
    case VcdTimes::kSimulated:
      break;
  }
  return "zed on the simulated PC: the simulation's own times.";
}
}  // namespace

void write_line_vcd(std::FILE* out, const LineRecord& record, VcdTimes times) {
  const LineWaveform wave = line_waveform(record);

  std::vector<Change> changes;
  for (int way : {kWireTxd, kWireRxd}) {
    for (const WireByte& byte : wave.bytes[way]) {
      bool level = true;  // idle and stop bits mark
      const int bits = character_bits(byte.lcr);
      for (int k = 0; k < bits; ++k) {
        const bool bit = bit_level(byte.value, byte.lcr, k);
        if (bit == level) continue;
        level = bit;
        changes.push_back(
            Change{units(byte.at + bit_start(byte.divisor, k)), static_cast<uint8_t>(way), bit});
      }
    }
  }
  for (int wire = kWireDtr; wire < kWires; ++wire) {
    uint64_t last = 0;
    bool first = true;
    for (const LevelChange& change : wave.changes[wire]) {
      // Two changes inside one unit would hide each other: the later one moves on a unit.
      uint64_t at = units(change.at);
      if (!first && at <= last) at = last + 1;
      if (first && at == 0) at = 1;
      first = false;
      last = at;
      changes.push_back(Change{at, static_cast<uint8_t>(wire), change.high});
    }
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.at < b.at; });

  std::fprintf(out, "$comment\n  %s\n$end\n", comment_for(times));
  std::fprintf(out, "$version\n  zed\n$end\n");
  std::fprintf(out, "$timescale 1 us $end\n");
  std::fprintf(out, "$scope module line $end\n");
  for (int wire = 0; wire < kWires; ++wire) {
    std::fprintf(out, "$var wire 1 %c %s $end\n", code_of(wire), kWireNames[wire]);
  }
  std::fprintf(out, "$upscope $end\n$enddefinitions $end\n");
  std::fprintf(out, "#0\n$dumpvars\n");
  for (int wire = 0; wire < kWires; ++wire) {
    std::fprintf(out, "%d%c\n", wave.initial[wire] ? 1 : 0, code_of(wire));
  }
  std::fprintf(out, "$end\n");
  uint64_t now = 0;
  for (const Change& change : changes) {
    if (change.at != now) {
      now = change.at;
      std::fprintf(out, "#%llu\n", static_cast<unsigned long long>(now));
    }
    std::fprintf(out, "%d%c\n", change.high ? 1 : 0, code_of(change.wire));
  }
  // The last stop bit ends the file, so a decoder sees every character whole.
  const uint64_t end = units(wave.end) + 1;
  if (end > now) std::fprintf(out, "#%llu\n", static_cast<unsigned long long>(end));
}

}  // namespace zed::line
