// The line record as a Value Change Dump (IEEE 1364, section 18), the waveform file that
// logic-analyser tools (sigrok's PulseView, GTKWave) open: one 1-bit wire per signal, TXD and
// RXD drawn bit by bit at the line's rate and frame, so that a UART decoder reads back the
// bytes; time in microseconds from the record's start.
#pragma once

#include <cstdio>

#include "platform/line/line_record.h"

namespace zed::line {

// Where the record's times came from, for the file's comment.
enum class VcdTimes {
  kSimulated,  // the simulated PC's own clock
  kDevice,     // when the bytes left for a real device and arrived from it
};

void write_line_vcd(std::FILE* out, const LineRecord& record, VcdTimes times);

}  // namespace zed::line
