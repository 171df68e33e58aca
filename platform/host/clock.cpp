#include "platform/host/clock.h"

#include <poll.h>
#include <time.h>

namespace zed::host {

namespace {
Nanos monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kSecond + static_cast<Nanos>(ts.tv_nsec);
}
}  // namespace

RealClock::RealClock() : origin_(monotonic()) {}

Nanos RealClock::now() const {
  return monotonic() - origin_;
}

void RealClock::idle_until(Nanos until, const int* fds, int fd_count) {
  pollfd watched[8];
  int n = 0;
  for (int i = 0; i < fd_count && n < 8; ++i) {
    if (fds[i] >= 0) watched[n++] = pollfd{fds[i], POLLIN, 0};
  }
  Nanos t = now();
  if (until != kNever && t >= until) return;
  // Round up, so a wait never returns a little early and spins.
  int timeout_ms = -1;
  if (until != kNever) {
    Nanos left = until - t;
    timeout_ms = static_cast<int>((left + 999999) / 1000000);
  }
  // A signal (a resize, say) ends the poll early: the caller looks at what it did and waits
  // again for the time left. Polling again here with the whole timeout would stretch the wait
  // without end under a storm of them.
  poll(watched, static_cast<nfds_t>(n), timeout_ms);
}

}  // namespace zed::host
