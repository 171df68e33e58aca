// --trace: the machine's timeline on standard error, for any home. TracingMachine stands in
// front of a machine and logs each port access and vector change with the clock's time; the
// lines behind the UARTs add their own events (a speed set, DTR dropped, a byte sent) to the
// same log. A poll loop that goes round and round the same accesses shows twice, then as a
// count.
//
//       1.977342  in  2FD LSR   00
//       1.977343  in  2FE MSR   30
//       1.977344  in  2FD LSR   00
//                 ... 2834 more accesses, the last 2 over again, until 1.985673
//       2.008500  line           /dev/ttyUSB0: sent 41
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/machine.h"

namespace zed::host {

class TraceLog {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // Each line goes to `sink` with its line end; the default is standard error.
  explicit TraceLog(const Clock& clock, Sink sink = {});
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // A line-level event, printf-style.
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A register-level event; `what` is "in", "out", "vec" and the like.
  void access(const char* what, uint16_t port, const char* name, unsigned value, bool in_handler);
  // A vector read or written.
  void vector(const char* what, uint8_t number, FarAddress handler, bool in_handler);
  // A register-level event without a port (cli, sti).
  void mark(const char* what, bool in_handler);
  // Writes out a repeat count still held back.
  void flush();

 private:
  void emit(const std::string& text);
  void record(const std::string& text);
  std::string stamp(Nanos t) const;

  const Clock& clock_;
  Sink sink_;
  // The accesses last written, to tell a loop; while one repeats, its cycle and place in it.
  static constexpr size_t kLongestCycle = 8;
  std::vector<std::string> recent_;
  std::vector<std::string> cycle_;
  size_t cycle_position_ = 0;
  uint64_t repeats_ = 0;
  Nanos last_repeat_ = 0;
};

// Accesses made while the machine is inside one of its own calls (serving its devices,
// delivering an interrupt around an access or at STI) are logged as an interrupt handler's.
class TracingMachine final : public ForwardingMachine {
 public:
  TracingMachine(Machine& inner, TraceLog& log) : ForwardingMachine(&inner, kWatched), log_(log) {}

  // Names the registers of a UART at `base` in the log (RBR, THR, LCR, ..., DLL and DLM while
  // its LCR has the divisor latch selected).
  void name_uart(uint16_t base);

 private:
  // Every access, the handlers' too: writes and marks are logged as they go on, reads once
  // they are answered.
  static constexpr WatchedCalls kWatched{
      calls(MachineCall::kIn) | calls(MachineCall::kOut) | calls(MachineCall::kSetVector) |
          calls(MachineCall::kInterruptsOff) | calls(MachineCall::kInterruptsOn),
      calls(MachineCall::kIn) | calls(MachineCall::kGetVector), true};
  void before(const MachineCall& call) override;
  void after(const MachineCall& call) override;
  const char* name_of(uint16_t port, bool reading) const;

  TraceLog& log_;
  static constexpr int kMaxUarts = 4;
  uint16_t uart_base_[kMaxUarts] = {};
  uint8_t uart_lcr_[kMaxUarts] = {};
  int uart_count_ = 0;
  // The register names of a read under way, the main line's and a handler's (never nested).
  const char* read_name_[2] = {"", ""};
};

}  // namespace zed::host
