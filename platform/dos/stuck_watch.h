// No wait for ever on DOS. The driver's waits poll a register with no time-out; where nothing
// will ever change it (no working UART at the port, a modem that never raises CTS) ZED would
// hang the PC. The watch sees every port read of the main line (never the interrupt handler's)
// and tells when the main line has read only the same few ports, each giving the same value,
// for kStuckTicks of the BIOS tick, with nothing else between: a write, a vector change or a
// console wait starts it afresh. The tick count goes back to 0 at midnight.
#pragma once

#include <stdint.h>

#include "platform/dos/pause.h"

namespace zed::dos {

// 2 s of the 18.2 Hz tick.
constexpr uint32_t kStuckTicks = 37;

class StuckWatch {
 public:
  void restart() { count_ = 0; }

  // One read of the main line at tick `now`; true when the loop it belongs to has read the
  // same for kStuckTicks.
  bool read(uint16_t port, uint8_t value, uint32_t now) {
    uint16_t i = 0;
    while (i < count_ && ports_[i] != port) ++i;
    if (i == count_ || values_[i] != value) {
      // A register not yet in the loop makes it grow (or, once it holds kPorts, start
      // afresh); a value that moved starts it afresh: whatever is waited for may be coming.
      if (i != count_ || count_ == kPorts) count_ = 0;
      if (count_ == 0) since_ = now;
      ports_[count_] = port;
      values_[count_] = value;
      ++count_;
      return false;
    }
    return ticks_since(since_, now) >= kStuckTicks;
  }

 private:
  // A poll loop goes round a handful of registers (the LSR and the MSR for the transmitter).
  static constexpr uint16_t kPorts = 4;
  uint16_t ports_[kPorts];
  uint8_t values_[kPorts];
  uint16_t count_ = 0;
  uint32_t since_ = 0;
};

// The DOS home's one watch (portio.cpp): its port reads feed it; a write, a vector change, a
// pause or a key poll restarts it.
extern StuckWatch stuck_watch;

}  // namespace zed::dos
