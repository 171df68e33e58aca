// Waits on the host's clock last their own length however often a signal interrupts them: a
// resize storm (SIGWINCH from a tiling window manager, a window being dragged) neither
// stretches a pause nor the run, and the drawing goes on through it.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/posix/real_clock.h"
#include "platform/posix/program.h"
#include "pty_reader.h"
#include "pty_skip.h"

namespace {

using zed::host::kSecond;
using zed::host::Nanos;

// A storm of 40 signals 5 ms apart, then quiet: an idle that started over after each would end
// 2 s after the last instead of at the first.
volatile sig_atomic_t g_signals = 0;
constexpr int kStorm = 40;

void on_signal(int) {
  g_signals = g_signals + 1;
  if (g_signals < kStorm) return;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
}

// A signal that arrives during an idle ends it at once, so that its caller can look at what the
// signal did and wait on for the time left; an idle that polled again with its whole timeout
// would never end under signals that come more often than that.
TEST(RealClock, ASignalEndsAnIdleEarly) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  itimerval every_5ms{{0, 5000}, {0, 5000}};
  itimerval off{};
  g_signals = 0;
  ASSERT_EQ(setitimer(ITIMER_REAL, &every_5ms, nullptr), 0);

  zed::host::posix::RealClock clock;
  const Nanos until = clock.now() + 2 * kSecond;
  clock.idle_until(until, nullptr, 0);
  const Nanos first = clock.now();
  // The caller's loop, as the console waits: on to the deadline, however often interrupted.
  const Nanos short_until = clock.now() + kSecond / 20;  // within the storm
  while (clock.now() < short_until) clock.idle_until(short_until, nullptr, 0);
  const Nanos second = clock.now();

  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_LT(first, kSecond) << "the first signal ended the idle";
  EXPECT_LT(second - short_until, kSecond / 10) << "the time left, not more";
}

// The program's time on a terminal being resized all the time: each idle gives at most a
// quarter of a second of virtual time, and before it the terminal's size changes, so a real
// SIGWINCH reaches the program every time it waits.
class StormClock final : public zed::host::Clock {
 public:
  Nanos now() const override { return now_; }
  void spend(Nanos duration) override { now_ += duration; }
  void idle_until(Nanos until, const int*, int) override {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(wide_ ? 100 : 80);
    size.ws_row = static_cast<unsigned short>(wide_ ? 30 : 25);
    wide_ = !wide_;
    ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
    ++resizes;
    const Nanos step = kSecond / 4;
    if (until == zed::host::kNever || until > now_ + step) {
      now_ += step;
    } else if (until > now_) {
      now_ = until;
    }
  }
  int resizes = 0;

 private:
  Nanos now_ = 0;
  bool wide_ = true;
};

// The time of the account's line that ends in `what` ("     0.990 s  DTR high"), -1 without.
double time_of(const std::string& account, const std::string& what) {
  const size_t at = account.find(what);
  if (at == std::string::npos) return -1;
  const size_t line = account.rfind('\n', at);
  return std::atof(account.c_str() + (line == std::string::npos ? 0 : line + 1));
}

TEST(ResizeStorm, NeitherAPauseNorTheRunGrowsAndTheDrawingGoesOn) {
  ZED_SKIP_WITHOUT_PTYS();
  int master = -1;
  int slave = -1;
  winsize start_size{};
  start_size.ws_col = 80;
  start_size.ws_row = 25;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &start_size), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    login_tty(slave);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    StormClock clock;
    const char* args[] = {"zed", "COM2"};
    const int code = zed::posix::run_zed(2, args, clock);
    // Waits in the run came to more than a dozen, each with its resize.
    _exit(clock.resizes > 12 ? code : 100);
  }
  close(slave);
  std::string output;
  EXPECT_TRUE(zed::testing_pty::read_until(master, output, "At the end:"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("Offhook command sent."), std::string::npos);
  EXPECT_NE(output.find("\x1b["), std::string::npos) << "still drawn";
  // The pauses as without the storm: 18 ticks (0.989 s) each, the run about 3 s.
  const double raised = time_of(output, "s  DTR high\r\n");
  const double dropped = time_of(output, "s  DTR low, RTS low");
  EXPECT_GE(raised, 0.988);
  EXPECT_LT(raised, 0.995) << output;
  EXPECT_GE(dropped, 2.96);
  EXPECT_LT(dropped, 3.05) << output;
}

}  // namespace
