// The real clock of the POSIX program: the monotonic clock, and waits in poll(), which a
// signal cuts short.
#pragma once

#include "platform/host/clock.h"

namespace zed::host::posix {

class RealClock final : public host::Clock {
 public:
  RealClock();
  host::Nanos now() const override;
  void spend(host::Nanos) override {}
  void idle_until(host::Nanos until, const int* fds, int fd_count) override;
  void idle_until_writable(host::Nanos until, int fd) override;

 private:
  int timeout_ms(host::Nanos until) const;
  host::Nanos origin_;
};

}  // namespace zed::host::posix
