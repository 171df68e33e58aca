#include "platform/host/windows/win_clock.h"

#include <windows.h>

namespace zed::host::windows {

namespace {
// Short enough that a byte at 1200 baud (8.3 ms) waits less than half its own time to be read,
// long enough that the watching costs little.
constexpr host::Nanos kWatchSlice = 4000000;
// Without anything watched, still often enough to notice a console close.
constexpr host::Nanos kLongestSleep = 50000000;

long long counter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}
}  // namespace

WinClock::WinClock() : origin_(counter()) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  frequency_ = f.QuadPart;
}

host::Nanos WinClock::now() const {
  const long long ticks = counter() - origin_;
  const long long seconds = ticks / frequency_;
  const long long rest = ticks % frequency_;
  return static_cast<host::Nanos>(seconds) * host::kSecond +
         static_cast<host::Nanos>(rest) * host::kSecond / static_cast<host::Nanos>(frequency_);
}

void WinClock::end_when(std::function<bool()> ask, std::function<void()> end) {
  ask_ = std::move(ask);
  end_ = std::move(end);
}

void WinClock::idle_until(host::Nanos until, const int*, int fd_count) {
  if (ask_ && ask_() && end_) end_();
  const host::Nanos t = now();
  if (until != host::kNever && t >= until) return;
  host::Nanos left = until == host::kNever ? kLongestSleep : until - t;
  const host::Nanos longest = fd_count > 0 ? kWatchSlice : kLongestSleep;
  if (left > longest) left = longest;
  // Round up, so a wait never returns a little early and spins.
  Sleep(static_cast<DWORD>((left + 999999) / 1000000));
}

}  // namespace zed::host::windows
