// However the program ends, what it changed is put back: the whole program in a child process,
// its terminal one pseudo-terminal and its device another, and a lock directory of the test's
// own. Every signal whose default ends a process ends it with that signal, after the terminal
// and the device are back as found and the lock file is gone; the signals that must not end or
// stop a run (SIGINT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU) let it finish. Closed standard
// streams never become the device, and the program's own terminal is never taken for a modem.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/posix/way_out.h"
#include "platform/posix/program.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_lock.h"
#include "pty_skip.h"

namespace {

using zed::posix::lock_file_name;

// Long enough for any run that is not broken; a broken one fails the test instead of hanging.
constexpr int kGiveUpMs = 10000;

// The child's time: virtual, and standing still until the test closes its end of the gate.
// Until then a wait ends only for a key (or what else the run watches), so a run stopped by a
// signal at its first wait has sent nothing, however long the test took to send the signal.
class GatedClock final : public zed::host::Clock {
 public:
  explicit GatedClock(int gate) : gate_(gate) {}
  zed::host::Nanos now() const override { return now_; }
  void spend(zed::host::Nanos duration) override { now_ += duration; }
  void idle_until(zed::host::Nanos until, const int* fds, int fd_count) override {
    if (!open_ || until == zed::host::kNever) {
      pollfd watched[9];
      int n = 0;
      for (int i = 0; i < fd_count && n < 8; ++i) watched[n++] = pollfd{fds[i], POLLIN, 0};
      if (!open_) watched[n++] = pollfd{gate_, POLLIN, 0};
      while (poll(watched, static_cast<nfds_t>(n), -1) < 0 && errno == EINTR) {
      }
      if (open_ || watched[n - 1].revents == 0) return;
      open_ = true;
    }
    if (until != zed::host::kNever && until > now_) now_ = until;
  }

 private:
  int gate_;
  bool open_ = false;
  zed::host::Nanos now_ = 0;
};

class ProgramOnPtys : public ::testing::Test {
 protected:
  void SetUp() override {
    ZED_SKIP_WITHOUT_PTYS();
    char name[128];
    ASSERT_EQ(openpty(&term_master_, &term_slave_, name, nullptr, nullptr), 0);
    term_path_ = name;
    ASSERT_EQ(openpty(&dev_master_, &dev_slave_, name, nullptr, nullptr), 0);
    dev_path_ = name;
    fcntl(term_master_, F_SETFL, O_NONBLOCK);
    fcntl(dev_master_, F_SETFL, O_NONBLOCK);
    char templ[] = "/tmp/zed-way-out-XXXXXX";
    locks_ = mkdtemp(templ);
    ASSERT_EQ(pipe(gate_), 0);
    // The device as another program left it: 9600 baud 7E1, HUPCL set.
    termios t{};
    tcgetattr(dev_slave_, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARODD)) | CS7 | PARENB | HUPCL;
    tcsetattr(dev_slave_, TCSANOW, &t);
    tcgetattr(dev_slave_, &dev_found_);
    tcgetattr(term_slave_, &term_found_);
  }
  void TearDown() override {
    close(term_master_);
    close(term_slave_);
    close(dev_master_);
    close(dev_slave_);
    close(gate_[0]);
    let_time_run();
    std::system(("rm -rf " + locks_).c_str());
  }

  std::string lock_path() const { return locks_ + "/" + lock_file_name(dev_path_); }

  // The program in a child: `streams` sets up its descriptors 0 to 2 (by default the terminal
  // pseudo-terminal, as its controlling terminal). Its time stands still until let_time_run().
  pid_t start(std::vector<const char*> args, std::function<void()> streams = {}) {
    pid_t pid = fork();
    if (pid == 0) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      close(dev_master_);
      if (gate_[1] >= 0) close(gate_[1]);
      if (streams) {
        streams();
      } else {
        login_tty(term_slave_);
      }
      zed::posix::set_lock_directory(locks_);
      // A terminal that draws, whatever the caller's (a package build has no TERM).
      setenv("TERM", "xterm", 1);
      args.insert(args.begin(), "zed");
      GatedClock clock(gate_[0]);
      _exit(zed::posix::run_zed(static_cast<int>(args.size()), args.data(), clock));
    }
    return pid;
  }

  // From now on every child's waits run out on virtual time.
  void let_time_run() {
    if (gate_[1] >= 0) close(gate_[1]);
    gate_[1] = -1;
  }

  // Reads what the program draws until the device has been set to 1200 baud: the driver has
  // opened the port, the device is held and the lock file is in place.
  bool wait_for_the_port_open() {
    for (int waited = 0; waited < kGiveUpMs; ++waited) {
      drain_terminal();
      termios now{};
      tcgetattr(dev_slave_, &now);
      if (cfgetospeed(&now) == B1200) return true;
      pollfd p{term_master_, POLLIN, 0};
      poll(&p, 1, 1);
    }
    return false;
  }

  void drain_terminal() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(term_master_, buffer, sizeof buffer)) > 0) screen_.append(buffer, n);
  }

  std::string device_received() {
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = read(dev_master_, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

  // Draws until the program is gone, and then what it wrote between the last read and its end
  // (the handler's last words, say): the pseudo-terminal keeps them after the writer exits.
  // A run that never ends (one waiting on time that stands still) is ended and fails.
  int wait_for(pid_t pid) {
    int status = 0;
    for (int waited = 0;; ++waited) {
      drain_terminal();
      pid_t done = waitpid(pid, &status, WNOHANG | WUNTRACED);
      if (done == pid) break;
      if (waited == kGiveUpMs) {
        ADD_FAILURE() << "the run did not end";
        kill(pid, SIGKILL);
      }
      pollfd p{term_master_, POLLIN, 0};
      poll(&p, 1, 1);
    }
    drain_terminal();
    if (WIFSTOPPED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return status;
  }

  void expect_everything_back() {
    termios dev{};
    tcgetattr(dev_slave_, &dev);
    EXPECT_EQ(cfgetospeed(&dev), cfgetospeed(&dev_found_));
    EXPECT_EQ(dev.c_cflag, dev_found_.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(dev.c_iflag, dev_found_.c_iflag);
    EXPECT_EQ(dev.c_lflag, dev_found_.c_lflag);
    EXPECT_EQ(dev.c_oflag, dev_found_.c_oflag);
    termios term{};
    tcgetattr(term_slave_, &term);
    EXPECT_EQ(term.c_lflag, term_found_.c_lflag);
    EXPECT_EQ(term.c_iflag, term_found_.c_iflag);
    EXPECT_EQ(access(lock_path().c_str(), F_OK), -1) << "lock file gone";
    // Last: where the flag cannot be read, the rest has been checked and the test shows as
    // skipped.
    ZED_SKIP_WITHOUT_TIOCGEXCL();
    int exclusive = 1;
    ASSERT_EQ(ioctl(dev_slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "zed's own exclusive flag cleared";
  }

  int term_master_ = -1, term_slave_ = -1, dev_master_ = -1, dev_slave_ = -1;
  int gate_[2] = {-1, -1};
  std::string term_path_, dev_path_, locks_, screen_;
  termios dev_found_{}, term_found_{};
};

std::vector<int> all_ending_signals() {
  int signals[NSIG];
  int n = zed::host::posix::ending_signals(signals, NSIG);
  return std::vector<int>(signals, signals + n);
}

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
  const char* abbrev = sigabbrev_np(info.param);
  return abbrev ? std::string("SIG") + abbrev : "signal_" + std::to_string(info.param);
}

// Whether a process here can catch the signal: qemu-user (a cross build's suite) keeps the
// top real-time signals for itself, and its programs never get them.
volatile sig_atomic_t g_caught = 0;
bool catchable(int signal_number) {
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction action {};
    action.sa_handler = [](int) { g_caught = 1; };
    if (sigaction(signal_number, &action, nullptr) != 0) _exit(1);
    raise(signal_number);
    _exit(g_caught ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The terminal as the run left it, less the line qemu-user writes there after it, when the
// signal dumps core ("qemu: uncaught target signal 3 (Quit) - core dumped").
std::string without_emulator_note(std::string screen) {
  const size_t note = screen.rfind("qemu: uncaught target signal");
  if (note != std::string::npos) screen.erase(note);
  return screen;
}

class EndingSignal : public ProgramOnPtys, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, WhileTheDeviceIsHeldPutsAllBackAndEndsWithTheSignal) {
  const int signal_number = GetParam();
  if (!catchable(signal_number)) {
    GTEST_SKIP() << "signal " << signal_number << " cannot be caught here (under qemu-user?)";
  }
  pid_t pid = start({"--device", dev_path_.c_str(), "COM2"});
  ASSERT_TRUE(wait_for_the_port_open());
  ASSERT_EQ(access(lock_path().c_str(), F_OK), 0);
  kill(pid, signal_number);
  int status = wait_for(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), signal_number);
  const std::string screen = without_emulator_note(screen_);
  EXPECT_EQ(screen.substr(screen.size() - 10), "\x1b[0m\x1b[?25h") << "cursor and colours";
  EXPECT_EQ(device_received(), "") << "nothing sent during the pause";
  expect_everything_back();
}

INSTANTIATE_TEST_SUITE_P(EverySignal, EndingSignal, ::testing::ValuesIn(all_ending_signals()),
                         signal_name);

// Faults and aborts are put right as well, where no sanitizer has claimed them (it keeps
// SIGSEGV, SIGBUS and SIGFPE for itself).
INSTANTIATE_TEST_SUITE_P(Aborts, EndingSignal, ::testing::Values(SIGABRT, SIGILL, SIGTRAP),
                         signal_name);

class HarmlessSignal : public ProgramOnPtys, public ::testing::WithParamInterface<int> {};

TEST_P(HarmlessSignal, NeitherEndsNorStopsTheRun) {
  pid_t pid = start({"--device", dev_path_.c_str(), "COM2"});
  ASSERT_TRUE(wait_for_the_port_open());
  kill(pid, GetParam());
  // A key ends the waits at once: the run goes to its end.
  ASSERT_EQ(write(term_master_, "k", 1), 1);
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(device_received(), "ATH1\r\n");
  EXPECT_NE(screen_.find("Offhook command sent."), std::string::npos);
  expect_everything_back();
}

INSTANTIATE_TEST_SUITE_P(KeyAndStopSignals, HarmlessSignal,
                         ::testing::Values(SIGINT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU),
                         signal_name);

TEST_F(ProgramOnPtys, ASignalIgnoredAtTheStartStaysIgnored) {
  // As under nohup.
  pid_t pid = start({"--device", dev_path_.c_str(), "COM2"}, [&] {
    login_tty(term_slave_);
    signal(SIGHUP, SIG_IGN);
  });
  ASSERT_TRUE(wait_for_the_port_open());
  kill(pid, SIGHUP);
  ASSERT_EQ(write(term_master_, "k", 1), 1);
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(device_received(), "ATH1\r\n");
  expect_everything_back();
}

// --- A terminal that takes no output ---

// Its output stopped (Ctrl-S, or hardware flow control: tcflow TCOOFF) for the whole run: the
// drawing cannot go out, yet the run ends with its own status, the device and the lock put
// back, while the terminal is still stopped.
TEST_F(ProgramOnPtys, AStoppedTerminalNeverHoldsTheLine) {
  ASSERT_EQ(tcflow(term_slave_, TCOOFF), 0);
  pid_t pid = start({"--device", dev_path_.c_str(), "COM2"});
  ASSERT_TRUE(wait_for_the_port_open());
  let_time_run();
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(device_received(), "ATH1\r\n");
  expect_everything_back();
  ASSERT_EQ(tcflow(term_slave_, TCOON), 0);
}

TEST_F(ProgramOnPtys, AnEndingSignalEndsARunWhoseTerminalIsStopped) {
  pid_t pid = start({"--device", dev_path_.c_str(), "COM2"});
  ASSERT_TRUE(wait_for_the_port_open());
  ASSERT_EQ(tcflow(term_slave_, TCOOFF), 0);
  kill(pid, SIGTERM);
  int status = wait_for(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expect_everything_back();
  EXPECT_EQ(device_received(), "");
  ASSERT_EQ(tcflow(term_slave_, TCOON), 0);
}

// --- Descriptors 0 to 2 ---

TEST(StandardStreams, AClosedOneIsOpenedOnDevNull) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    pid_t pid = fork();
    if (pid == 0) {
      close(closed);
      if (!zed::posix::make_standard_streams_safe()) _exit(10);
      struct stat on_fd {};
      struct stat null {};
      if (fstat(closed, &on_fd) != 0 || stat("/dev/null", &null) != 0) _exit(11);
      _exit(on_fd.st_rdev == null.st_rdev && S_ISCHR(on_fd.st_mode) ? 0 : 12);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Keys come from the terminal, where a key ends every wait at once.
TEST_F(ProgramOnPtys, TheDeviceNeverLandsOnDescriptorsZeroToTwo) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    std::string error;
    auto tty = zed::posix::TtyDevice::open(dev_path_, locks_, error);
    _exit(!tty ? 10 : tty->fd() > 2 ? 0 : 11);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramOnPtys, StartedWithAStreamClosedTheDeviceGetsOnlyTheCommand) {
  for (int closed : {STDOUT_FILENO, STDERR_FILENO}) {
    SCOPED_TRACE(closed);
    int other[2];
    ASSERT_EQ(pipe(other), 0);
    ASSERT_EQ(write(term_master_, "k", 1), 1);
    pid_t pid = start({"--trace", "--device", dev_path_.c_str(), "COM2"}, [&] {
      dup2(term_slave_, STDIN_FILENO);
      dup2(other[1], closed == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
      close(closed);
      for (int fd : {other[0], other[1], term_master_, term_slave_}) close(fd);
    });
    close(other[1]);
    std::string written;
    char buffer[4096];
    ssize_t n;
    while ((n = read(other[0], buffer, sizeof buffer)) > 0) written.append(buffer, n);
    close(other[0]);
    int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(device_received(), "ATH1\r\n");
    EXPECT_NE(written.find(closed == STDOUT_FILENO ? "sent 41" : "Offhook command sent."),
              std::string::npos)
        << "the open stream still gets its own text";
    EXPECT_EQ(access(lock_path().c_str(), F_OK), -1);
    drain_terminal();
  }
}

// --- Output to a reader that has gone ---

TEST_F(ProgramOnPtys, AReaderThatGoesAwayCostsTheRunNothing) {
  // zed COM2 2>&1 | true: the reader is gone before anything is written.
  {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    ASSERT_EQ(write(term_master_, "k", 1), 1);
    pid_t pid = start({"--device", dev_path_.c_str(), "COM2"}, [&] {
      dup2(term_slave_, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      for (int fd : {out[1], term_master_, term_slave_}) close(fd);
    });
    close(out[1]);
    int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(device_received(), "ATH1\r\n");
    expect_everything_back();
  }
  // zed --trace ... 2>&1 | head -1: the reader goes after the first line.
  {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(write(term_master_, "k", 1), 1);
    pid_t pid = start({"--trace", "--device", dev_path_.c_str(), "COM2"}, [&] {
      dup2(term_slave_, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      for (int fd : {out[0], out[1], term_master_, term_slave_}) close(fd);
    });
    close(out[1]);
    std::string first;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') first += c;
    close(out[0]);
    int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(device_received(), "ATH1\r\n");
    expect_everything_back();
  }
}

// JOURNAL_STREAM naming standard error, a socket whose reader never reads (its buffer full
// before the run): the journal's lines wait inside zed like any other output, the run ends
// with its own status, and what the socket never took is dropped after the grace.
TEST_F(ProgramOnPtys, AJournalThatDoesNotReadNeverHoldsTheRunUp) {
  int journal[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, journal), 0);
  const int small = 4096;
  setsockopt(journal[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  fcntl(journal[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (write(journal[1], fill.data(), fill.size()) > 0) {
  }
  fcntl(journal[1], F_SETFL, 0);
  struct stat socket_stat {};
  ASSERT_EQ(fstat(journal[1], &socket_stat), 0);
  const std::string stream =
      std::to_string(socket_stat.st_dev) + ":" + std::to_string(socket_stat.st_ino);
  ASSERT_EQ(write(term_master_, "k", 1), 1);
  pid_t pid = start({"--trace", "--device", dev_path_.c_str(), "COM2"}, [&] {
    login_tty(term_slave_);
    dup2(journal[1], STDERR_FILENO);
    close(journal[0]);
    close(journal[1]);
    setenv("JOURNAL_STREAM", stream.c_str(), 1);
  });
  close(journal[1]);
  let_time_run();
  int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(device_received(), "ATH1\r\n");
  expect_everything_back();
  close(journal[0]);
}

// ulimit -f 0: SIGXFSZ ends nothing. The lock file cannot be written (the run goes on without
// one, and says so), the waveform file neither (status 1, as for a full disk), and the file it
// would have replaced stays as it was.
TEST_F(ProgramOnPtys, AFileSizeLimitIsReportedNotASignal) {
  const std::string vcd = locks_ + "/line.vcd";
  {
    FILE* old = std::fopen(vcd.c_str(), "w");
    ASSERT_NE(old, nullptr);
    std::fputs("an older run\n", old);
    std::fclose(old);
  }
  ASSERT_EQ(write(term_master_, "k", 1), 1);
  pid_t pid = start({"--vcd", vcd.c_str(), "--device", dev_path_.c_str(), "COM2"}, [&] {
    login_tty(term_slave_);
    rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
  });
  let_time_run();
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "not ended by SIGXFSZ: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(screen_.find(dev_path_ + ": cannot write lock files in " + locks_ +
                         " (File too large); going on without one"),
            std::string::npos)
      << screen_;
  EXPECT_NE(screen_.find(vcd + ": File too large"), std::string::npos) << screen_;
  EXPECT_EQ(device_received(), "ATH1\r\n") << "the run went on";
  FILE* kept = std::fopen(vcd.c_str(), "r");
  ASSERT_NE(kept, nullptr);
  char line[64] = {};
  EXPECT_NE(std::fgets(line, sizeof line, kept), nullptr);
  std::fclose(kept);
  EXPECT_STREQ(line, "an older run\n");
  unlink(vcd.c_str());
}

// --- The program's own terminal ---

// Whether /proc/self/stat names a process's controlling terminal (its seventh field), which
// zed reads to know it: qemu-user (a cross build's suite) writes 0 there.
bool stat_names_the_controlling_terminal() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    login_tty(slave);
    FILE* stat = fopen("/proc/self/stat", "r");
    char line[1024] = {};
    if (stat == nullptr || fgets(line, sizeof line, stat) == nullptr) _exit(1);
    const char* after_name = strrchr(line, ')');
    int tty = 0;
    // state, ppid, pgrp, session, tty_nr
    if (after_name == nullptr || sscanf(after_name + 1, " %*c %*d %*d %*d %d", &tty) != 1) _exit(1);
    _exit(tty != 0 ? 0 : 1);
  }
  close(slave);
  int status = 0;
  const bool named =
      waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  close(master);
  return named;
}

TEST_F(ProgramOnPtys, ItsOwnTerminalIsRefusedBeforeAnythingRuns) {
  for (const std::string& path : {term_path_, std::string("/dev/tty")}) {
    SCOPED_TRACE(path);
    screen_.clear();
    pid_t pid = start({"--device", path.c_str(), "COM2"});
    int status = wait_for(pid);
    drain_terminal();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(screen_.find(path + ": the terminal zed runs on cannot be its modem"),
              std::string::npos)
        << screen_;
    EXPECT_EQ(screen_.find("ZED"), std::string::npos) << "nothing drawn";
  }
  // Its controlling terminal, with every stream elsewhere.
  if (!stat_names_the_controlling_terminal()) {
    GTEST_SKIP() << "/proc/self/stat names no controlling terminal here (under qemu-user?)";
  }
  pid_t pid = start({"--device", term_path_.c_str(), "COM2"}, [&] {
    login_tty(term_slave_);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    close(null);
  });
  int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
