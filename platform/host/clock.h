// Time on the host homes. One clock serves the console's waits and the machine's devices:
// real time for users (host/posix/real_clock.h, host/windows/win_clock.h), virtual time for
// tests, so no test sleeps.
#pragma once

#include <stdint.h>

namespace zed::host {

using Nanos = uint64_t;
constexpr Nanos kNever = UINT64_MAX;
constexpr Nanos kSecond = 1000000000ull;

// The PC timer ticks at 1,193,182 / 65,536 Hz (about 18.2 Hz).
constexpr Nanos ticks_to_nanos(uint64_t ticks) {
  return ticks * 65536ull * kSecond / 1193182ull;
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since the clock was made.
  virtual Nanos now() const = 0;
  // The main line spent this long (one bus access, say). A virtual clock moves on by it;
  // a real clock lets real time do that.
  virtual void spend(Nanos duration) = 0;
  // Idles until the clock reads `until`, or until one of the descriptors is readable, whichever
  // comes first; a real clock also returns early when a signal arrives, so callers wait on for
  // the time left. A virtual clock jumps (and has no descriptors to watch).
  virtual void idle_until(Nanos until, const int* fds, int fd_count) = 0;
  // The same, until `fd` can take output (or a signal arrives). A virtual clock jumps.
  virtual void idle_until_writable(Nanos until, int /*fd*/) { idle_until(until, nullptr, 0); }
};

class VirtualClock final : public Clock {
 public:
  Nanos now() const override { return now_; }
  void spend(Nanos duration) override { now_ += duration; }
  void idle_until(Nanos until, const int*, int) override {
    if (until != kNever && until > now_) now_ = until;
  }
  void set(Nanos t) { now_ = t; }

 private:
  Nanos now_ = 0;
};
}  // namespace zed::host
