// The lock directory as a hostile neighbour may have left it: whatever is planted under the
// lock's name or the names zed writes through is never followed, opened for writing, waited on
// or removed unless it is a regular file holding a process id that is gone. And a device that
// another program holds with TIOCEXCL stays its, flag and all.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "as_nobody.h"
#include "platform/host/clock.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_home.h"
#include "platform/posix/tty_lock.h"
#include "platform/program/device_home.h"

namespace {

namespace posix = zed::posix;

std::string temp_dir() {
  char templ[] = "/tmp/zed-locks-XXXXXX";
  return mkdtemp(templ);
}

std::string slurp(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "<none>";
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fd);
  return text;
}

void write_file(const std::string& path, const void* bytes, size_t size) {
  // Always a new file: whatever stood there before (a planted link included) goes first.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes, size), static_cast<ssize_t>(size));
  close(fd);
}

void write_text(const std::string& path, const std::string& text) {
  write_file(path, text.data(), text.size());
}

// A process id that no process has: a child's, once it has been reaped.
pid_t gone_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

long pid_max() {
  return std::strtol(slurp("/proc/sys/kernel/pid_max").c_str(), nullptr, 10);
}

class LockDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    locks_ = temp_dir();
    outside_ = temp_dir();
    precious_ = outside_ + "/precious";
    write_text(precious_, "not zed's\n");
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    std::system(("rm -rf " + locks_ + " " + outside_).c_str());
  }

  std::string lock() const { return locks_ + "/" + posix::lock_file_name(path_); }

  // The open's error, "" when the device was taken (and let go again).
  std::string open_error() {
    std::string error;
    auto tty = posix::TtyDevice::open(path_, locks_, error);
    if (tty) {
      lock_while_held_ = slurp(lock());
      struct stat st {};
      lock_mode_ = lstat(lock().c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    return tty ? "" : error;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_, locks_, outside_, precious_;
  std::string lock_while_held_;
  mode_t lock_mode_ = 0;
};

TEST_F(LockDirectory, WhatIsNotARegularFileMakesTheDeviceBusyAndIsLeftAlone) {
  struct Plant {
    const char* what;
    std::function<bool(const std::string&)> plant;  // false: cannot be planted here
    mode_t type;
  };
  const std::string precious = precious_;
  const Plant plants[] = {
      {"a symlink to a file outside",
       [&](const std::string& at) { return symlink(precious.c_str(), at.c_str()) == 0; }, S_IFLNK},
      {"a dangling symlink",
       [&](const std::string& at) { return symlink((precious + ".new").c_str(), at.c_str()) == 0; },
       S_IFLNK},
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; }, S_IFIFO},
      {"a directory", [](const std::string& at) { return mkdir(at.c_str(), 0755) == 0; }, S_IFDIR},
      {"a device",
       [](const std::string& at) {
         return mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;  // as /dev/null
       },
       S_IFCHR},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    if (!p.plant(lock())) {
      GTEST_LOG_(INFO) << "cannot plant " << p.what << " here";
      continue;
    }
    EXPECT_EQ(open_error(), path_ + ": busy: its lock file " + lock() + " is not a regular file");
    struct stat st {};
    ASSERT_EQ(lstat(lock().c_str(), &st), 0) << "still there";
    EXPECT_EQ(st.st_mode & S_IFMT, p.type);
    EXPECT_EQ(slurp(precious_), "not zed's\n");
    EXPECT_EQ(access((precious_ + ".new").c_str(), F_OK), -1) << "nothing made through a link";
    std::system(("rm -rf " + lock()).c_str());
  }
}

TEST_F(LockDirectory, LinksPlantedUnderTheOldTemporaryNamesAreNeverWrittenThrough) {
  // Where a lock used to be written first: LTMP.<pid>, a name anyone could guess.
  for (int pid = getpid(); pid < getpid() + 4; ++pid) {
    symlink(precious_.c_str(), (locks_ + "/LTMP." + std::to_string(pid)).c_str());
  }
  EXPECT_EQ(open_error(), "");
  EXPECT_EQ(slurp(precious_), "not zed's\n");
  EXPECT_EQ(lock_while_held_, std::string(10 - std::to_string(getpid()).size(), ' ') +
                                  std::to_string(getpid()) + "\n");
  EXPECT_EQ(access(lock().c_str(), F_OK), -1) << "ours is gone afterwards";
}

TEST_F(LockDirectory, TheLockIsMode0644WhateverTheUmask) {
  mode_t old = umask(077);
  EXPECT_EQ(open_error(), "");
  umask(old);
  EXPECT_EQ(lock_mode_, 0644u);
}

TEST_F(LockDirectory, ProcessIdsInBothFormsLiveOnesBusyTheRestTakenOver) {
  const int32_t live = getppid();
  const int32_t gone = gone_pid();
  const std::string live_text = std::to_string(live);
  const std::string busy = path_ + ": busy: locked by process " + live_text + " (" + lock() + ")";
  struct Case {
    const char* what;
    std::string bytes;
    bool busy;
  };
  auto binary = [](int32_t pid) { return std::string(reinterpret_cast<char*>(&pid), 4); };
  const Case cases[] = {
      {"ten ASCII digits, live", std::string(10 - live_text.size(), ' ') + live_text + "\n", true},
      {"4-byte binary, live", binary(live), true},
      {"left-aligned ASCII, live", live_text + "    \n", true},
      {"ten ASCII digits, gone", "  " + std::to_string(gone) + "\n", false},
      {"4-byte binary, gone", binary(gone), false},
      {"garbled: no number", "hello\n", false},
      {"garbled: empty", "", false},
      {"garbled: zero", "0\n", false},
      {"garbled: negative", "-5\n", false},
      {"garbled: binary negative", binary(-2), false},
      {"garbled: above pid_max", std::to_string(pid_max() + 1) + "\n", false},
      {"garbled: far too large", "99999999999999999999\n", false},
      // Found by the lock fuzz target: an id must end within the first 64 bytes. Ending there,
      // it counts; going on past them, it is no id, whatever its first 64 bytes say.
      {"blanks up to the 64th byte, live",
       std::string(64 - live_text.size(), '\t') + live_text + "\n", true},
      {"garbled: a number running past the 64th byte",
       std::string(64 - live_text.size(), '0') + live_text + "99999999\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(lock(), c.bytes.data(), c.bytes.size());
    if (c.busy) {
      EXPECT_EQ(open_error(), busy);
      EXPECT_EQ(slurp(lock()), c.bytes) << "a live lock is never touched";
      unlink(lock().c_str());
    } else {
      EXPECT_EQ(open_error(), "");
      EXPECT_NE(lock_while_held_.find(std::to_string(getpid())), std::string::npos);
      EXPECT_EQ(access(lock().c_str(), F_OK), -1);
    }
  }
}

TEST_F(LockDirectory, ADirectoryThatCannotBeWrittenGetsAWarningAndTheRunGoesOn) {
  zed::host::VirtualClock clock;
  std::string error;
  testing::internal::CaptureStderr();
  auto home = posix::open_tty_home(path_, "COM2", clock, nullptr, error, locks_ + "/none");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(home, nullptr) << error;
  EXPECT_EQ(err, "zed: warning: " + path_ + ": cannot write lock files in " + locks_ +
                     "/none (No such file or directory); going on without one\n");
}

// --- Exclusive use ---

TEST_F(LockDirectory, AnotherProgramsExclusiveUseIsRespectedAndItsFlagKept) {
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  // As root the open itself gets through and the flag is what tells; anyone else's open is
  // refused by the kernel, which cannot say whose flag it is.
  EXPECT_EQ(open_error(),
            path_ + ": busy: another program holds it exclusively" +
                (geteuid() == 0 ? ""
                                : " (a zed that was killed may have left it exclusive; close the "
                                  "program on its other side, or run zed as root once)"));
  int exclusive = 0;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1) << "the other program's flag stays";
  EXPECT_EQ(access(lock().c_str(), F_OK), -1) << "our lock let go";

  // Without another holder zed sets the flag for its run and clears it after.
  ASSERT_EQ(ioctl(slave_, TIOCNXCL), 0);
  std::string error;
  {
    auto tty = posix::TtyDevice::open(path_, locks_, error);
    ASSERT_NE(tty, nullptr) << error;
    ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
  }
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// A dead run's flag: a zed killed (SIGKILL) while it held a pseudo-terminal whose other side
// stays open leaves TIOCEXCL set and its lock file behind. Root's open gets through; with the
// lock naming a process that is gone and nobody else having the tty open, the flag is the dead
// run's and is taken over. An ordinary user's open is refused by the kernel: the message says
// what may have happened.
TEST_F(LockDirectory, ADeadRunsExclusiveFlagIsTakenOverWhereNobodyHasTheTty) {
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  write_text(lock(), std::to_string(gone_pid()) + "\n");
  close(slave_);
  slave_ = -1;
  if (geteuid() != 0) {
    EXPECT_NE(open_error().find("(a zed that was killed may have left it exclusive; close the "
                                "program on its other side, or run zed as root once)"),
              std::string::npos);
    return;
  }
  EXPECT_EQ(open_error(), "");
  EXPECT_EQ(access(lock().c_str(), F_OK), -1) << "our lock let go";
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave_, 0);
  int exclusive = 1;
  ASSERT_EQ(ioctl(slave_, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "cleared with zed's own";
}

TEST_F(LockDirectory, AnExclusiveFlagStaysWhileAnotherProcessHasTheTtyOpen) {
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  write_text(lock(), std::to_string(gone_pid()) + "\n");
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // Holds the tty (inherited) until the test closes the gate.
    close(gate[1]);
    char c;
    ssize_t ignored = read(gate[0], &c, 1);
    (void)ignored;
    _exit(0);
  }
  close(gate[0]);
  close(slave_);
  slave_ = -1;
  const std::string error = open_error();
  close(gate[1]);
  waitpid(holder, nullptr, 0);
  EXPECT_NE(error.find(path_ + ": busy: another program holds it exclusively"), std::string::npos)
      << error;
}

// The lock must name the tty zed holds: a link switched to another tty between the look and the
// open lets both go, and the other tty is left as it was.
TEST_F(LockDirectory, ALinkSwitchedBeforeTheOpenLetsBothGo) {
  int other_master = -1, other_slave = -1;
  char other_name[128];
  ASSERT_EQ(openpty(&other_master, &other_slave, other_name, nullptr, nullptr), 0);
  termios other_before{};
  tcgetattr(other_slave, &other_before);
  const std::string link = outside_ + "/modem";
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  posix::TtyOpenHooks hooks;
  hooks.before_open = [&] {
    unlink(link.c_str());
    symlink(other_name, link.c_str());
  };
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open(link, locks_, error, hooks), nullptr);
  EXPECT_EQ(error, link + ": the device changed while zed opened it");
  EXPECT_EQ(access(lock().c_str(), F_OK), -1) << "the lock let go";
  termios other_after{};
  tcgetattr(other_slave, &other_after);
  EXPECT_EQ(other_after.c_cflag, other_before.c_cflag);
  EXPECT_EQ(other_after.c_lflag, other_before.c_lflag);
  int exclusive = 1;
  ASSERT_EQ(ioctl(other_slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  close(other_master);
  close(other_slave);
}

// A stale lock of another user's in a sticky lock directory cannot be removed by an ordinary
// user: zed says so, and whose it is.
TEST_F(LockDirectory, AStaleLockZedMayNotRemoveSaysWhoseItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's lock file needs root";
  ASSERT_EQ(chmod(locks_.c_str(), 01777), 0);
  write_text(lock(), std::to_string(gone_pid()) + "\n");
  const std::string why = zed::testing_user::as_nobody([&] {
    const posix::LockResult lock = posix::take_lock(locks_, path_);
    return lock.kind == posix::LockResult::kBusy ? lock.why : std::string("not busy");
  });
  EXPECT_EQ(why, "is stale, but zed may not remove it: it belongs to root");
  EXPECT_EQ(access(lock().c_str(), F_OK), 0) << "left alone";
}

// --- Only terminals are opened ---

struct KindCase {
  const char* name;
  const char* subsystem;  // where the device's sysfs entry leads, nullptr for none
  bool pts_major;         // /proc/devices names its major "pts"
  posix::DeviceKind kind;
};
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DeviceKinds, ToldFromTheSystemsRecordsBeforeAnyOpen) {
  const KindCase& c = GetParam();
  const std::string root = temp_dir();
  posix::SystemRecords records{root + "/sys", root + "/proc"};
  const dev_t rdev = makedev(200, 7);
  ASSERT_EQ(std::system(("mkdir -p " + root + "/sys/dev/char/200:7 " + root + "/proc").c_str()), 0);
  if (c.subsystem) {
    ASSERT_EQ(symlink(c.subsystem, (root + "/sys/dev/char/200:7/subsystem").c_str()), 0);
  }
  write_text(root + "/proc/devices", std::string("Character devices:\n  1 mem\n") +
                                         (c.pts_major ? "200 pts\n" : "200 watchdog\n") +
                                         "\nBlock devices:\n200 pts\n");
  EXPECT_EQ(posix::device_kind(root + "/no-such-node", rdev, records), c.kind);
  std::system(("rm -rf " + root).c_str());
}

const KindCase kKinds[] = {
    {"ClassTty", "../../../../class/tty", false, posix::DeviceKind::kTerminal},
    {"ClassWatchdog", "../../../../class/watchdog", false, posix::DeviceKind::kOther},
    {"ClassMisc", "../../../../class/misc", true, posix::DeviceKind::kOther},
    {"PtySlaveWithoutAnEntry", nullptr, true, posix::DeviceKind::kTerminal},
    {"NoEntryAndNoPty", nullptr, false, posix::DeviceKind::kOther},
};
INSTANTIATE_TEST_SUITE_P(Cases, DeviceKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceKinds, WithoutSysfsNothingCanBeTold) {
  const std::string root = temp_dir();
  EXPECT_EQ(posix::device_kind("/dev/null", makedev(1, 3), {root, "/proc"}),
            posix::DeviceKind::kUnknown);
  rmdir(root.c_str());
  // The system's own: a pseudo-terminal slave and /dev/null.
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  struct stat pty {};
  struct stat null {};
  ASSERT_EQ(stat(name, &pty), 0);
  ASSERT_EQ(stat("/dev/null", &null), 0);
  if (posix::device_kind("/dev/null", null.st_rdev) == posix::DeviceKind::kUnknown) {
    close(master);
    close(slave);
    GTEST_SKIP() << "sysfs is not mounted here";
  }
  EXPECT_EQ(posix::device_kind(name, pty.st_rdev), posix::DeviceKind::kTerminal);
  EXPECT_EQ(posix::device_kind("/dev/null", null.st_rdev), posix::DeviceKind::kOther);
  close(master);
  close(slave);
}

// No lock is taken for a device that is no terminal: what stands under its lock name (here a
// folder, which would make the device busy) is never looked at.
TEST_F(LockDirectory, ADeviceThatIsNoTerminalGetsNoLockAndNoOpen) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  if (posix::device_kind("/dev/null", null.st_rdev) == posix::DeviceKind::kUnknown)
    GTEST_SKIP() << "sysfs is not mounted here";
  const std::string planted = locks_ + "/" + posix::lock_file_name("/dev/null");
  ASSERT_EQ(mkdir(planted.c_str(), 0755), 0);
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open("/dev/null", locks_, error), nullptr);
  EXPECT_EQ(error, "/dev/null: not a terminal device");
}

TEST_F(LockDirectory, WithoutSysfsItSaysSoAndOpensAsBefore) {
  posix::TtyOpenHooks hooks;
  hooks.records.sysfs = outside_;
  std::string error;
  auto tty = posix::TtyDevice::open(path_, locks_, error, hooks);
  ASSERT_NE(tty, nullptr) << error;
  ASSERT_EQ(tty->warnings().size(), 1u);
  EXPECT_EQ(tty->warnings()[0], "sysfs is not mounted (" + outside_ +
                                    "/dev/char), so zed cannot tell a terminal from another "
                                    "device before opening it");
  tty.reset();
  EXPECT_EQ(posix::TtyDevice::open("/dev/null", locks_, error, hooks), nullptr);
  EXPECT_EQ(error, "/dev/null: not a terminal device") << "the open still tells";
}

}  // namespace
