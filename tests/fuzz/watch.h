// Stands in front of a fuzz run's machine: keeps the main line's accesses for the checks
// afterwards and stops a run whose virtual time goes past any bound the program has.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host/machine.h"
#include "platform/sim/board.h"

namespace zed::fuzz {

struct Seen {
  enum Kind : uint8_t { kIn, kOut, kSetVector };
  Kind kind;
  bool in_handler;
  uint16_t port;
  uint8_t value;
  host::Nanos at;
};

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

class Watch final : public host::Machine {
 public:
  // No run of the program takes this long: three pauses, the command, a 2 s watchdog.
  static constexpr host::Nanos kLongestRun = 20 * host::kSecond;

  // `seen` keeps what the main line did; the caller keeps it from run to run, so its storage
  // is not given back and fetched again each time.
  Watch(host::Machine& inner, const sim::Board& board, const host::Clock& clock,
        std::vector<Seen>& seen)
      : inner_(inner), board_(board), clock_(clock), seen_(seen) {
    seen_.clear();
  }

  const std::vector<Seen>& seen() const { return seen_; }

  uint8_t in(uint16_t port) override {
    bound();
    uint8_t value = inner_.in(port);
    note(Seen::kIn, port, value);
    return value;
  }
  void out(uint16_t port, uint8_t value) override {
    bound();
    note(Seen::kOut, port, value);
    inner_.out(port, value);
  }
  FarAddress get_vector(uint8_t number) override { return inner_.get_vector(number); }
  void set_vector(uint8_t number, FarAddress handler) override {
    note(Seen::kSetVector, number, 0);
    inner_.set_vector(number, handler);
  }
  void interrupts_off() override { inner_.interrupts_off(); }
  void interrupts_on() override { inner_.interrupts_on(); }
  host::Nanos next_event() const override { return inner_.next_event(); }
  void service() override {
    bound();
    inner_.service();
  }
  int wake_fds(int* fds, int max) const override { return inner_.wake_fds(fds, max); }
  void uart_bases(uint16_t bases[kUartSlots]) const override { inner_.uart_bases(bases); }

 private:
  void bound() {
    if (clock_.now() <= kLongestRun) return;
    // The main line's last accesses tell which wait it was.
    size_t shown = 0;
    for (size_t i = seen_.size(); i-- > 0 && shown < 400;) {
      if (seen_[i].in_handler) continue;
      std::fprintf(stderr, "  %s %04X %02X at %llu ns\n",
                   seen_[i].kind == Seen::kIn ? "in " : "out", seen_[i].port, seen_[i].value,
                   static_cast<unsigned long long>(seen_[i].at));
      ++shown;
    }
    fail("the run goes on past any bound (a wait for ever)");
  }
  void note(Seen::Kind kind, uint16_t port, uint8_t value) {
    if (seen_.size() < kMaxSeen) {
      seen_.push_back(Seen{kind, board_.in_handler(), port, value, clock_.now()});
    }
  }

  static constexpr size_t kMaxSeen = 1 << 20;
  host::Machine& inner_;
  const sim::Board& board_;
  const host::Clock& clock_;
  std::vector<Seen>& seen_;
};

}  // namespace zed::fuzz
