// What the line record says each wire did, in the form both pictures of the line draw from:
// every modem line's level at the start and its changes, and every byte with the time it
// takes on the wire at the line's rate and frame. Times count from the record's start.
//
// A modem line is low until the record names it otherwise: a home notes each line's level at
// the start where it knows it, and every change after. A byte
// starts at its time or at the end of the byte before it the same way, whichever is later:
// a home that reads several bytes at once gives them all one time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/host/clock.h"
#include "platform/line/line_frame.h"
#include "platform/line/line_record.h"

namespace zed::line {

enum Wire : uint8_t {
  kWireTxd,
  kWireRxd,
  kWireDtr,
  kWireRts,
  kWireCts,
  kWireDsr,
  kWireDcd,
  kWireRi
};
constexpr int kWires = 8;
extern const char* const kWireNames[kWires];

struct LevelChange {
  host::Nanos at;
  bool high;
};

struct WireByte {
  host::Nanos at;      // the start bit's leading edge
  host::Nanos length;  // start, data, parity and stop bits
  uint8_t value;
  uint8_t flags;  // LineEvent::kEcho and the like
  uint16_t divisor;
  uint8_t lcr;
};

struct LineWaveform {
  bool initial[kWires] = {};                 // TXD and RXD idle high
  std::vector<LevelChange> changes[kWires];  // the modem lines' (TXD and RXD: none)
  std::vector<WireByte> bytes[2];            // kWireTxd, kWireRxd
  host::Nanos end = 0;  // the last event, the end of the last byte, or the run's end if later
};

// A record's bytes take kFrame1200_8N1 until it names a rate and frame (line_frame.h has
// the arithmetic of each bit).
LineWaveform line_waveform(const LineRecord& record);

}  // namespace zed::line
