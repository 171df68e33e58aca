// No wait for ever on DOS. The driver's waits poll a register with no time-out; where nothing
// will ever change it (no working UART at the port, a modem that never raises CTS) ZED would
// hang the PC. Every port access of the main line (never the interrupt handler's) passes the
// rule of serial/stuck_wait.h on the BIOS tick: 37 ticks (2 s) of a wait's own time without
// progress end it, a gap of more than 3 ticks between two of its reads is no time of the wait,
// and the count goes back to 0 at midnight.
#pragma once

#include <stdint.h>

#include "platform/dos/pause.h"
#include "serial/stuck_wait.h"

namespace zed::dos {

// 2 s of the 18.2 Hz tick.
constexpr uint32_t kStuckTicks = 37;
// Longer between two reads of one loop and the loop was not running: the Pause key, a program
// that held the machine.
constexpr uint32_t kFrozenGapTicks = 3;

struct BiosTickClock {
  using Time = uint32_t;
  static constexpr Time kLongest = kStuckTicks;
  static constexpr Time kGap = kFrozenGapTicks;
  static constexpr bool kSkipsAhead = false;
  static constexpr Time elapsed(Time from, Time to) { return ticks_since(from, to); }
};

using StuckWatch = StuckWaitRule<BiosTickClock>;

// The DOS home's one watch (portio.cpp): its port accesses feed it; a write, a vector change, a
// pause or a key poll restarts it.
extern StuckWatch stuck_watch;

}  // namespace zed::dos
