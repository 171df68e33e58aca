#include "platform/host/posix/real_clock.h"

#include <poll.h>
#include <time.h>

namespace zed::host::posix {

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

// Milliseconds to `until`, rounded up so a wait never returns a little early and spins; -1
// for no limit, 0 when it has passed.
int RealClock::timeout_ms(Nanos until) const {
  if (until == kNever) return -1;
  const Nanos t = now();
  if (t >= until) return 0;
  return static_cast<int>((until - t + 999999) / 1000000);
}

void RealClock::idle_until(Nanos until, const int* fds, int fd_count) {
  pollfd watched[8];
  int n = 0;
  for (int i = 0; i < fd_count && n < 8; ++i) {
    if (fds[i] >= 0) watched[n++] = pollfd{fds[i], POLLIN, 0};
  }
  const int timeout = timeout_ms(until);
  if (timeout == 0) return;
  // A signal (a resize, say) ends the poll early: the caller looks at what it did and waits
  // again for the time left. Polling again here with the whole timeout would stretch the wait
  // without end under a storm of them.
  poll(watched, static_cast<nfds_t>(n), timeout);
}

void RealClock::idle_until_writable(Nanos until, int fd) {
  pollfd watched{fd, POLLOUT, 0};
  const int timeout = timeout_ms(until);
  if (timeout != 0) poll(&watched, 1, timeout);
}

}  // namespace zed::host::posix
