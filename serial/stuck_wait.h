// The rule that tells a driver wait that will never end, the same for every home: ZED.COM's
// watch counts BIOS ticks, the host homes' their clock. The driver's waits poll the LSR (THRE
// before each byte, with a carrier test on the MSR between two reads; TEMT before the line goes
// back or DTR drops, the LSR alone) or the MSR alone (CTS, or an XOFF held). The rule learns the
// UART from the main line's accesses, never from the driver's record: the UART of the first
// port touched, whose base is the lowest port touched at most MSR below it (the set-up reads
// every register, the base's included, before any wait; the 8259 belongs to no UART).
//
// A wait is the main line's reads of that UART's LSR and MSR with nothing else between: a write,
// a vector change or a console wait (a pause, a key poll) ends it (restart()). It counts only
// the time in which the loop itself ran: a gap of more than Clock::kGap between two of its reads
// (the Pause key, a machine frozen by another program) starts the count again. It ends the wait
// once Clock::kLongest of that time passed with no progress on the bit the wait is for (THRE or
// TEMT), whatever the other bits do: a line whose modem lines move is no progress. An MSR wait
// has no bit of its own that a read shows (an XOFF is a flag): it ends when it has run as long.
//
// Clock: `Time`, an integer count; `elapsed(from, to)`, with a wrap where the count has one;
// `kLongest` and `kGap`; `kSkipsAhead` where the home moves its clock on over a plain loop (it
// then asks reads() and modem_status()). Freestanding: the DOS home and the host homes include
// it alike.
#pragma once

#include <stdint.h>

#include "serial/uart_regs.h"

namespace zed {

enum class StuckWait : uint8_t {
  kNone,
  kThre,         // the transmitter never became ready for a byte
  kTemt,         // the transmitter never emptied
  kModemStatus,  // an MSR wait: CTS never rose, or the far side never sent XON
};

template <typename Clock>
class StuckWaitRule {
 public:
  using Time = typename Clock::Time;

  // A main-line read or write of `port`: what tells the UART.
  void touched(uint16_t port) {
    if (port == pic::PIC_COMMAND || port == pic::PIC_MASK) return;
    if (!known_) {
      known_ = true;
      first_ = port;
      base_ = port;
      return;
    }
    const uint16_t below = static_cast<uint16_t>(first_ - port);
    if (below <= uart::MSR && below > static_cast<uint16_t>(first_ - base_)) base_ = port;
  }
  // The base of the UART the driver drives; 0 before it touched one.
  uint16_t base() const { return base_; }

  // A write, a vector change, a console wait: the main line is in no wait.
  void restart() { shape_ = 0; }

  // A main-line read of `port` giving `value` at `now`; true once it belongs to a wait that has
  // run kLongest without progress.
  bool read(uint16_t port, uint8_t value, Time now) {
    touched(port);
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    const bool is_msr = offset == uart::MSR;
    if (offset != uart::LSR && !is_msr) return false;
    if (shape_ == 0) {
      ran_ = 0;
    } else {
      const Time step = Clock::elapsed(last_, now);
      // A frozen gap is none of the loop's time.
      ran_ = step > Clock::kGap ? 0 : static_cast<Time>(ran_ + step);
    }
    last_ = now;
    if constexpr (Clock::kSkipsAhead) note_moves(is_msr, value);
    if (is_msr) {
      shape_ |= shape_ & kMsrOnce ? kMsrLoop : kMsrOnce;
    } else if (shape_ & kLsrOnce) {
      shape_ |= kLsrLoop;
      if ((value ^ line_status_) & waited_bit()) {
        // The bit moved: whatever the driver waits for is on its way.
        line_status_ = value;
        ran_ = 0;
      }
    } else {
      shape_ |= kLsrOnce;
      line_status_ = value;
    }
    return ran_ >= Clock::kLongest;
  }

  // The wait's own time moved on by the home (a virtual clock skipped to its next event): it is
  // the loop's time, whatever its length.
  void ran_until(Time now) {
    if (shape_ == 0) return;
    ran_ = static_cast<Time>(ran_ + Clock::elapsed(last_, now));
    last_ = now;
  }
  // How much longer the wait may run.
  Time remaining() const { return ran_ >= Clock::kLongest ? 0 : Clock::kLongest - ran_; }
  // Reads since the wait began, or a value it read last moved, or it made progress: what a home
  // whose clock skips a plain loop ahead to the machine's next event (Clock::kSkipsAhead) asks,
  // since the driver may act on a value just changed.
  uint32_t reads() const { return shape_ ? reads_ : 0; }

  // Which wait the main line is in: THRE when it tests the carrier between two LSR reads,
  // TEMT when it reads the LSR alone, an MSR wait when it reads no LSR. A register read once on
  // the way into the loop (the set-up's last reads) is not part of it.
  StuckWait kind() const {
    if (shape_ == 0) return StuckWait::kNone;
    if (!(shape_ & kLsrLoop)) return StuckWait::kModemStatus;
    return shape_ & kMsrLoop ? StuckWait::kThre : StuckWait::kTemt;
  }
  uint8_t modem_status() const { return modem_status_; }

 private:
  // What the wait has read so far: each register once, or again (then it is part of the loop).
  static constexpr uint8_t kLsrOnce = 1, kLsrLoop = 2, kMsrOnce = 4, kMsrLoop = 8;

  // The bit the wait is for: THRE in the transmitter's wait; in the close's, TEMT, and THRE
  // beside it, since a byte moving on to the shift register is the transmitter at work.
  uint16_t waited_bit() const {
    return shape_ & kMsrLoop ? uart::LSR_THRE : uart::LSR_TEMT | uart::LSR_THRE;
  }

  // Only a home that skips ahead keeps these: ZED.COM carries none of it.
  void note_moves(bool is_msr, uint8_t value) {
    if (shape_ == 0) reads_ = 0;
    ++reads_;
    uint8_t& last = is_msr ? modem_status_ : last_line_status_;
    const bool first = !(shape_ & (is_msr ? kMsrOnce : kLsrOnce));
    if (!first && value != last) reads_ = 1;
    last = value;
    if (!is_msr && !first && ((value ^ line_status_) & waited_bit())) reads_ = 0;
  }

  uint16_t first_ = 0;
  uint16_t base_ = 0;
  bool known_ = false;
  uint8_t shape_ = 0;  // 0: in no wait
  uint8_t line_status_ = 0;
  uint8_t last_line_status_ = 0;
  uint8_t modem_status_ = 0;
  uint32_t reads_ = 0;
  Time ran_ = 0;
  Time last_ = 0;
};

}  // namespace zed
