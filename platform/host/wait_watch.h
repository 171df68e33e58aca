// No wait for ever on the host homes. The driver's waits poll a register in a tight loop with
// no time-out; where nothing will ever change that register (no working UART at the address, a
// UART over another card's registers, a modem that never raises CTS) the run would never end.
// WaitWatch stands in front of the machine for one run and ends it once the main line has read
// the same few ports, each giving the same value every time, for kLongestWait of the clock with
// nothing else between: no write, no vector change, no console wait (a pause, a key poll) and
// no value that moved. An interrupt handler's accesses are not the main line's: they neither
// count nor break a loop.
//
// The run ends the way a failed device ends it: from a main-line access, never inside a
// handler, through the action whoever put the watch there gave it (run_program: the console's
// finish with kWaitExitStatus); verdict() says why.
//
// Once a loop is plain, the watch moves the clock on to the machine's next event (or to the
// end of the wait) as the main line's spent time: a virtual clock jumps, so a test's 2 s take
// a few steps; a real clock lets real time do that and is never touched.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/driver_ports.h"
#include "platform/host/machine.h"

namespace zed::host {

constexpr Nanos kLongestWait = 2 * kSecond;
constexpr int kWaitExitStatus = 1;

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

  struct Seen {
    uint16_t port;
    uint8_t value;
    uint32_t reads;
  };
  // A poll loop goes round a handful of registers (the LSR and the MSR for the transmitter).
  static constexpr int kMaxPorts = 4;
  // Reads after which a loop counts as plain: more than any straight run of the driver's.
  static constexpr uint32_t kPlainLoop = 64;

  void restart() { seen_count_ = 0; }
  void observe(uint16_t port, uint8_t value);
  std::string describe() const;

  Clock& clock_;
  std::function<void()> action_;
  DriverPorts ports_;      // the main line's, to name the port
  bool held_off_ = false;  // the main line is between interrupts_off() and interrupts_on()
  Seen seen_[kMaxPorts] = {};
  int seen_count_ = 0;
  Nanos since_ = 0;
  uint32_t reads_ = 0;
  bool ended_ = false;
  std::string verdict_;
};

}  // namespace zed::host
