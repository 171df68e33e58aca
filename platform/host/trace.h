// --trace: the machine's timeline on standard error, for any home. TracingMachine stands in
// front of a machine and logs each port access and vector change with the clock's time; the
// lines behind the UARTs add their own events (a speed set, DTR dropped, a byte sent) to the
// same log. A poll that reads the same value again and again shows once, with its count.
//
//       2.000123  out 2FC MCR   0B
//       2.000130  in  2FD LSR   60
//                 ... 1417 more times, until 2.008432
//       2.008500  line           /dev/ttyUSB0: sent 41
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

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
  std::string last_;  // the access last written, to tell its repeats
  uint64_t repeats_ = 0;
  Nanos last_repeat_ = 0;
};

class TracingMachine final : public Machine {
 public:
  TracingMachine(Machine& inner, TraceLog& log) : inner_(inner), log_(log) {}

  // Names the registers of a UART at `base` in the log (RBR, THR, LCR, ..., DLL and DLM while
  // its LCR has the divisor latch selected).
  void name_uart(uint16_t base);

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  FarAddress get_vector(uint8_t number) override;
  void set_vector(uint8_t number, FarAddress handler) override;
  void interrupts_off() override;
  void interrupts_on() override;
  Nanos next_event() const override { return inner_.next_event(); }
  void service() override;
  int wake_fds(int* fds, int max) const override { return inner_.wake_fds(fds, max); }

 private:
  const char* name_of(uint16_t port, bool reading) const;

  Machine& inner_;
  TraceLog& log_;
  static constexpr int kMaxUarts = 4;
  uint16_t uart_base_[kMaxUarts] = {};
  uint8_t uart_lcr_[kMaxUarts] = {};
  int uart_count_ = 0;
  // Accesses made while the machine is inside one of its own operations (servicing its
  // devices, delivering an interrupt after an access) come from an interrupt handler.
  int depth_ = 0;
};

}  // namespace zed::host
