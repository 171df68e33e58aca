// No wait for ever on the host homes. The driver's waits poll a register in a tight loop with
// no time-out; where nothing will ever change that register (no working UART at the address, a
// UART over another card's registers, a modem that never raises CTS) the run would never end.
// WaitWatch stands in front of the machine for one run and holds the main line's accesses to
// the rule ZED.COM's watch follows (serial/stuck_wait.h): a wait that ran kLongestWait of its
// own time with no progress on the bit it waits for ends the run; a write, a vector change or a
// console wait (a pause, a key poll) is no wait; a gap of more than three PC ticks between two
// of its reads is none of its time. An interrupt handler's accesses are not the main line's:
// they neither count nor break a wait.
//
// The run ends the way a failed device ends it: from a main-line access, never inside a
// handler, through the action whoever put the watch there gave it (run_program: the console's
// finish with kWaitExitStatus); verdict() says why.
//
// Once a wait is plain, the watch moves the clock on to the machine's next event (or to the
// end of the wait) as the main line's spent time: a virtual clock jumps, so a test's 2 s take
// a few steps; a real clock lets real time do that and is never touched.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "serial/stuck_wait.h"

namespace zed::host {

// 37 PC ticks (2 s), as ZED.COM counts them.
constexpr Nanos kLongestWait = ticks_to_nanos(37);
// Longer between two reads of one wait and the main line was not running it.
constexpr Nanos kFrozenGap = ticks_to_nanos(3);
constexpr int kWaitExitStatus = 1;

struct WaitClock {
  using Time = Nanos;
  static constexpr Time kLongest = kLongestWait;
  static constexpr Time kGap = kFrozenGap;
  static constexpr bool kSkipsAhead = true;
  static constexpr Time elapsed(Time from, Time to) { return to - from; }
};

class WaitWatch final : public ForwardingMachine {
 public:
  // `inner` may be null: the empty bus, every port reading 0xFF.
  WaitWatch(Machine* inner, Clock& clock);

  // What ends the run; none: the watch only says why, in verdict().
  void on_expiry(std::function<void()> action) { action_ = std::move(action); }
  // Why the run was ended, one line without the program's name; empty when it was not:
  // "no UART answers at port 2F9: the transmitter never became ready (THRE)".
  const std::string& verdict() const { return verdict_; }

 private:
  // The main line's reads, writes, vector changes, critical sections and console waits.
  static constexpr WatchedCalls kWatched{
      calls(MachineCall::kInterruptsOff) | calls(MachineCall::kInterruptsOn),
      calls(MachineCall::kIn) | calls(MachineCall::kOut) | calls(MachineCall::kSetVector) |
          calls(MachineCall::kService),
      false};
  void before(const MachineCall& call) override;
  void after(const MachineCall& call) override;

  // Reads after which a wait counts as plain: more than any straight run of the driver's.
  static constexpr uint32_t kPlainLoop = 64;

  void observe(uint16_t port, uint8_t value);
  std::string describe() const;

  Clock& clock_;
  std::function<void()> action_;
  StuckWaitRule<WaitClock> rule_;
  bool held_off_ = false;  // the main line is between interrupts_off() and interrupts_on()
  bool ended_ = false;
  std::string verdict_;
};

}  // namespace zed::host
