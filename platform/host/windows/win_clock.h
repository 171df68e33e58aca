// The real clock of zed.exe: the performance counter, and waits in short slices, so that the
// port and the console (which give no descriptor to wait on) are looked at often and a console
// close is seen at once.
#pragma once

#include <functional>

#include "platform/host/clock.h"

namespace zed::host::windows {

class WinClock final : public host::Clock {
 public:
  WinClock();
  host::Nanos now() const override;
  void spend(host::Nanos) override {}
  // Sleeps until `until`, at most one slice while anything is watched (fd_count > 0); first
  // runs the action of end_when (if it says so).
  void idle_until(host::Nanos until, const int* fds, int fd_count) override;
  // `ask` is consulted before every wait; when it says yes, `end` runs (it may leave the wait
  // for good, as the console's finish does).
  void end_when(std::function<bool()> ask, std::function<void()> end);

 private:
  long long origin_;
  long long frequency_;
  std::function<bool()> ask_;
  std::function<void()> end_;
};

}  // namespace zed::host::windows
