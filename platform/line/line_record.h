// The one record of what crossed a UART's serial line in a run: the modem-control lines each
// way, every byte each way with its time, the line's rate and frame, and the modem's own state
// where the home knows it (the simulated modem's hook). The simulated modem and the device line
// both feed it; the account, the answer verdict, the timing diagram and the VCD file are views
// of it.
//
// Times are the home's clock. The record keeps a bounded number of events: past that it keeps
// counts, so a far side that never stops sending cannot grow the program without bound.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/host/clock.h"

namespace zed::line {

struct LineEvent {
  enum Kind : uint8_t {
    kFrame,  // the line's rate and frame: `divisor` (115200 / baud), `value` the LCR
    // Outputs of the computer's UART (MCR), value 1 high, 0 low.
    kDtr,
    kRts,
    // Outputs of the modem (the MSR's inputs), value 1 high, 0 low.
    kCts,
    kDsr,
    kRi,
    kDcd,
    kTxd,   // a byte from the computer to the modem (value), at the time it started on the wire
    kRxd,   // a byte from the modem to the computer, at the time it started on the wire
    kHook,  // the modem's hook, where the home knows it: value 1 off hook, 0 on hook
  };
  // Flags of a kTxd or kRxd byte, where the home knows them.
  static constexpr uint8_t kEcho = 0x01;          // the modem echoing what it received
  static constexpr uint8_t kFramingError = 0x02;  // read at another rate or frame than sent
  static constexpr uint8_t kReply = 0x04;         // a result code the modem made of a command
  static constexpr uint8_t kFiller = 0x08;        // load a test has the far side send, not words

  host::Nanos at;
  Kind kind;
  uint8_t value;
  uint8_t flags = 0;
  uint16_t divisor = 0;  // kFrame only
};

class LineRecord {
 public:
  // Enough for every event of a normal run many times over; a flood past it is counted.
  static constexpr size_t kDefaultCapacity = 1u << 16;

  explicit LineRecord(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // Time zero of the run: the account's 0.000.
  void start(host::Nanos at) { start_ = at; }
  host::Nanos start_time() const { return start_; }
  // The end of the run, set by the home once the program has ended; kNever until then.
  void stop(host::Nanos at) { stop_ = at; }
  host::Nanos stop_time() const { return stop_; }

  void note(const LineEvent& event);
  void note(host::Nanos at, LineEvent::Kind kind, uint8_t value, uint8_t flags = 0) {
    note(LineEvent{at, kind, value, flags, 0});
  }
  void note_frame(host::Nanos at, uint16_t divisor, uint8_t lcr) {
    note(LineEvent{at, LineEvent::kFrame, lcr, 0, divisor});
  }

  // In the order noted: a byte goes in once it is whole, with the time it started, so it may
  // come after a line change that happened while it was on the wire.
  const std::vector<LineEvent>& events() const { return events_; }
  // Events that came after their room was full: counted, not kept. The bytes of each way and
  // the line and hook changes each have room for `capacity` events, so a flood one way never
  // costs the other way's bytes or the sequence's own edges (the final DTR drop).
  uint64_t txd_not_kept() const { return txd_not_kept_; }
  uint64_t rxd_not_kept() const { return rxd_not_kept_; }
  uint64_t other_not_kept() const { return other_not_kept_; }
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  host::Nanos start_ = 0;
  host::Nanos stop_ = host::kNever;
  std::vector<LineEvent> events_;
  size_t txd_kept_ = 0;
  size_t rxd_kept_ = 0;
  size_t other_kept_ = 0;
  uint64_t txd_not_kept_ = 0;
  uint64_t rxd_not_kept_ = 0;
  uint64_t other_not_kept_ = 0;
};

}  // namespace zed::line
