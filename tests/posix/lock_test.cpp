// The lock directory as a hostile neighbour may have left it: whatever is planted under the
// lock's name or the names zed writes through is never followed, opened for writing, waited on
// or removed unless it is a regular file holding a process id that is gone. And a device that
// another program holds with TIOCEXCL stays its, flag and all.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
#include "listing_skip.h"
#include "platform/host/clock.h"
#include "platform/host/posix/way_out.h"
#include "platform/posix/holder_scan.h"
#include "platform/posix/line_name.h"
#include "platform/posix/proc_sight.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_home.h"
#include "platform/posix/tty_lock.h"
#include "platform/program/device_home.h"
#include "pty_skip.h"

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

// What /proc/PID/comm says, as the busy line names a holder.
std::string process_name(pid_t pid) {
  std::string name = slurp("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

long pid_max() {
  return std::strtol(slurp("/proc/sys/kernel/pid_max").c_str(), nullptr, 10);
}

class LockDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ZED_SKIP_WITHOUT_PTYS();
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
  const std::string busy = path_ + ": busy: locked by process " + live_text + ", " +
                           process_name(live) + " (" + lock() + ")";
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

// A live process of up to three digits written as text fills four bytes, the binary form's
// size: as binary those bytes are no process id, so they are read as text (a fresh pid
// namespace, a container's or a build chroot's, hands out such ids).
TEST_F(LockDirectory, FourBytesOfTextAreReadAsTheTextsId) {
  const std::string text = "  1\n";
  write_file(lock(), text.data(), text.size());
  EXPECT_EQ(open_error(),
            path_ + ": busy: locked by process 1, " + process_name(1) + " (" + lock() + ")");
  EXPECT_EQ(slurp(lock()), text) << "a live lock is never touched";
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
  ZED_SKIP_WITHOUT_TIOCGEXCL();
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
  ZED_SKIP_WITHOUT_TIOCGEXCL();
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
  ZED_SKIP_WITHOUT_TIOCGEXCL();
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
  ZED_SKIP_WITHOUT_TIOCGEXCL();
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
  ZED_SKIP_WITHOUT_PTYS();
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

// --- One lock per line, whatever node names it ---

struct LineNameCase {
  const char* name;
  unsigned major_number, minor_number;
  const char* uevent;  // the device's uevent in sysfs, nullptr for no entry
  bool sysfs;          // sysfs is mounted at all
  const char* path;    // the node the line was named by
  posix::LineName::Kind kind;
  const char* kernel_name;
};
void PrintTo(const LineNameCase& c, std::ostream* os) {
  *os << c.name;
}

class LineNames : public ::testing::TestWithParam<LineNameCase> {};

TEST_P(LineNames, ComeFromTheDevicesNumbersNotFromThePath) {
  const LineNameCase& c = GetParam();
  const std::string root = temp_dir();
  posix::SystemRecords records{root + "/sys", root + "/proc", root + "/dev"};
  const std::string entry = root + "/sys/dev/char/" + std::to_string(c.major_number) + ":" +
                            std::to_string(c.minor_number);
  if (c.sysfs) {
    ASSERT_EQ(std::system(("mkdir -p " + root + "/sys/dev/char").c_str()), 0);
  }
  if (c.uevent) {
    ASSERT_EQ(mkdir(entry.c_str(), 0755), 0);
    write_text(entry + "/uevent", c.uevent);
  }
  const posix::LineName line =
      posix::line_name(root + c.path, makedev(c.major_number, c.minor_number), records);
  EXPECT_EQ(line.kind, c.kind);
  EXPECT_EQ(line.kernel_name, c.kernel_name);
  std::system(("rm -rf " + root).c_str());
}

const LineNameCase kLineNames[] = {
    {"SerialPortThroughASecondNode", 4, 65, "MAJOR=4\nMINOR=65\nDEVNAME=ttyS1\n", true,
     "/tmp/modem", posix::LineName::kLine, "ttyS1"},
    {"UsbAdapterThroughAByIdLink", 188, 0, "MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n", true,
     "/dev/serial/by-id/usb-FTDI-if00", posix::LineName::kLine, "ttyUSB0"},
    {"PseudoTerminalSlave", 136, 3, nullptr, true, "/chroot/dev/pts/9", posix::LineName::kLine,
     "pts/3"},
    {"PseudoTerminalSlaveOfTheSecondMajor", 137, 5, nullptr, true, "/dev/pts/261",
     posix::LineName::kLine, "pts/261"},
    {"ANameThatClimbsOutOfDevIsNoName", 4, 66, "DEVNAME=../etc/passwd\n", true, "/dev/ttyS2",
     posix::LineName::kLine, "ttyS2"},
    {"Console", 5, 1, "DEVNAME=console\n", true, "/dev/console", posix::LineName::kNoLine, ""},
    {"ControllingTerminal", 5, 0, "DEVNAME=tty\n", true, "/dev/tty", posix::LineName::kNoLine, ""},
    {"PseudoTerminalMultiplexer", 5, 2, "DEVNAME=ptmx\n", true, "/dev/pts/ptmx",
     posix::LineName::kNoLine, ""},
    {"ForegroundVirtualConsole", 4, 0, "DEVNAME=tty0\n", true, "/dev/tty0",
     posix::LineName::kNoLine, ""},
    {"WithoutSysfsThePathsNameBelowDev", 4, 65, nullptr, false, "/dev/ttyS1",
     posix::LineName::kUnknown, "ttyS1"},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineNames, ::testing::ValuesIn(kLineNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockDirectory, ANodeThatReachesAnotherTerminalOnEachOpenIsNoLine) {
  // /dev/ptmx makes a new pseudo-terminal on each open, which nobody would read.
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open("/dev/ptmx", locks_, error), nullptr);
  EXPECT_EQ(error,
            "/dev/ptmx: no line of its own: each open of it reaches another terminal (as "
            "/dev/tty, /dev/console and /dev/ptmx do)");
  EXPECT_EQ(rmdir(locks_.c_str()), 0) << "no lock file made";
  mkdir(locks_.c_str(), 0755);
}

// A /proc of the test's own: the pid namespace zed seems to run in, how /proc seems mounted,
// and processes with descriptors (links) to whatever the test names.
class FakeProc {
 public:
  explicit FakeProc(const std::string& pid_namespace = posix::kInitialPidNamespace,
                    const std::string& options = "rw") {
    root_ = temp_dir();
    mkdir((root_ + "/self").c_str(), 0755);
    mkdir((root_ + "/self/ns").c_str(), 0755);
    symlink(pid_namespace.c_str(), (root_ + "/self/ns/pid").c_str());
    write_text(root_ + "/self/mountinfo", "22 1 0:5 / /dev rw - devtmpfs udev rw\n26 1 0:24 / " +
                                              root_ + " rw,relatime - proc proc " + options + "\n");
  }
  ~FakeProc() { std::system(("rm -rf " + root_).c_str()); }
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  void process(pid_t pid, const std::string& name, int fd, const std::string& target) {
    const std::string dir = root_ + "/" + std::to_string(pid);
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/fd").c_str(), 0755);
    write_text(dir + "/comm", name + "\n");
    symlink(target.c_str(), (dir + "/fd/" + std::to_string(fd)).c_str());
  }
  posix::TtyOpenHooks hooks() const {
    posix::TtyOpenHooks hooks;
    hooks.records.proc = root_;
    return hooks;
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// A child that has the test's pty open under a name of its own, until the test ends it.
class Holder {
 public:
  // `hold` runs in the child on a descriptor of the pty (its lock or flag, say).
  Holder(const std::string& path, const char* name, const std::function<void(int)>& hold) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(gate_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(gate_[1]);
      prctl(PR_SET_NAME, name);
      const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) hold(fd);
      ssize_t ignored = write(ready[1], "r", 1);
      char c;
      ignored = read(gate_[0], &c, 1);
      (void)ignored;
      _exit(0);
    }
    close(ready[1]);
    close(gate_[0]);
    char c;
    ssize_t got = read(ready[0], &c, 1);
    (void)got;
    close(ready[0]);
  }
  ~Holder() {
    close(gate_[1]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int gate_[2] = {-1, -1};
};

// A second node of the test pty's own numbers (as a container's /dev or mknod makes one): its
// own inode, so flock never meets the first name's, yet one line and one lock, judged before
// the open (the kernel would not even open a pty's node off devpts: nothing tries to).
TEST_F(LockDirectory, EveryNodeOfOneLineSharesItsLock) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod of a second node of the test pty needs root";
  struct stat pty {};
  ASSERT_EQ(stat(path_.c_str(), &pty), 0);
  const std::string node = outside_ + "/modem";
  ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, pty.st_rdev), 0);
  std::string error;
  auto first = posix::TtyDevice::open(path_, locks_, error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(posix::TtyDevice::open(node, locks_, error), nullptr);
  EXPECT_EQ(error, node + ": busy: locked by process " + std::to_string(getpid()) + ", " +
                       process_name(getpid()) + " (" + lock() + ")");
  first.reset();

  ZED_SKIP_WITHOUT_TIOCGEXCL();
  // Another program holds it exclusively through a name of its own (a bind mount here): root's
  // open passes the kernel's check; the flag tells, and the holder is found by the numbers.
  const std::string bound = outside_ + "/bound";
  write_text(bound, "");
  if (mount(path_.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount the pty here: " << std::strerror(errno);
  {
    Holder holder(bound, "minicom", [](int fd) { ioctl(fd, TIOCEXCL); });
    EXPECT_EQ(open_error(), path_ + ": busy: another program holds it exclusively: process " +
                                std::to_string(holder.pid()) + " (minicom)");
  }
  umount2(bound.c_str(), MNT_DETACH);
}

TEST_F(LockDirectory, BusyNamesTheProgramThatHasTheLineOpen) {
  // Its name is the program's to choose: a line end in it is shown, not written.
  Holder holder(path_, "term\nzed: sent", [](int fd) { flock(fd, LOCK_EX | LOCK_NB); });
  EXPECT_EQ(open_error(), path_ + ": busy: another program has it open: process " +
                              std::to_string(holder.pid()) + " (term\\nzed: sent)");
}

// --- Pid namespaces ---

// A process id kill() does not find proves the process gone only in the machine's initial pid
// namespace; elsewhere (a container) the lock may be a live run's outside it.
TEST_F(LockDirectory, OutsideTheInitialPidNamespaceAnUnseenHolderKeepsItsLock) {
  const std::string gone = std::to_string(gone_pid());
  struct Case {
    const char* what;
    const char* pid_namespace;
    std::string lock_text;
    bool busy;
  };
  const Case cases[] = {
      {"initial namespace, process gone", posix::kInitialPidNamespace, gone + "\n", false},
      {"another namespace, process not seen", "pid:[4026532999]", gone + "\n", true},
      {"another namespace, no process id at all", "pid:[4026532999]", "garbage\n", false},
      {"no namespace to be read", "", gone + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProc proc(c.pid_namespace);
    if (!*c.pid_namespace) unlink((proc.root() + "/self/ns/pid").c_str());
    write_text(lock(), c.lock_text);
    std::string error;
    auto tty = posix::TtyDevice::open(path_, locks_, error, proc.hooks());
    if (c.busy) {
      EXPECT_EQ(error, path_ + ": busy: its lock file " + lock() + " names process " + gone +
                           ", which zed cannot see from the pid namespace it runs in (a "
                           "container's?): it may be alive");
      EXPECT_EQ(slurp(lock()), c.lock_text) << "left alone";
    } else {
      EXPECT_NE(tty, nullptr) << error;
    }
    tty.reset();
    unlink(lock().c_str());
  }
}

// The same in a pid namespace of its own (unshare), as a container's zed sharing the lock
// folder: the live holder (this test) is out of its sight.
TEST_F(LockDirectory, AZedInItsOwnPidNamespaceLeavesALiveRunsLockAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own (unshare) needs root";
  const std::string text = std::to_string(getpid()) + "\n";
  write_text(lock(), text);
  int words[2];
  ASSERT_EQ(pipe(words), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    if (unshare(CLONE_NEWPID) != 0) _exit(1);
    const pid_t inner = fork();  // the namespace's first process
    if (inner == 0) {
      std::string error;
      auto tty = posix::TtyDevice::open(path_, locks_, error);
      const std::string said = tty ? "opened" : error;
      ssize_t ignored = write(words[1], said.data(), said.size());
      (void)ignored;
      _exit(0);
    }
    waitpid(inner, nullptr, 0);
    _exit(0);
  }
  close(words[1]);
  std::string said;
  char buffer[512];
  ssize_t n;
  while ((n = read(words[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  close(words[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(said, path_ + ": busy: its lock file " + lock() + " names process " +
                      std::to_string(getpid()) +
                      ", which zed cannot see from the pid namespace it runs in (a "
                      "container's?): it may be alive");
  EXPECT_EQ(slurp(lock()), text);
}

TEST(ProcSight, HidepidIsReadFromTheMountOfProc) {
  struct Case {
    const char* options;
    bool hides;
  };
  const Case cases[] = {{"rw", false},           {"rw,hidepid=invisible", true},
                        {"rw,hidepid=2", true},  {"rw,hidepid=noaccess,subset=pid", true},
                        {"rw,hidepid=0", false}, {"rw,hidepid=off", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    FakeProc proc(posix::kInitialPidNamespace, c.options);
    EXPECT_EQ(posix::proc_hides_processes(proc.root()), c.hides);
  }
}

// --- The take-over of a dead run's exclusive flag ---

// The dead run's state: the flag set, the lock naming a process that is gone, the tty closed
// by everyone but its master side.
void leave_a_dead_runs_flag(int& slave, const std::string& lock) {
  ASSERT_EQ(ioctl(slave, TIOCEXCL), 0);
  write_text(lock, std::to_string(gone_pid()) + "\n");
  close(slave);
  slave = -1;
}

TEST_F(LockDirectory, ADeadRunsFlagStaysWhereProcHidesProcesses) {
  ZED_SKIP_WITHOUT_TIOCGEXCL();
  if (geteuid() != 0) GTEST_SKIP() << "the kernel refuses an ordinary user's open first";
  leave_a_dead_runs_flag(slave_, lock());
  FakeProc hidden(posix::kInitialPidNamespace, "rw,nosuid,hidepid=invisible");
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open(path_, locks_, error, hidden.hooks()), nullptr);
  EXPECT_EQ(error, path_ +
                       ": busy: another program holds it exclusively (a killed zed's flag is "
                       "taken over only where zed sees that nobody else has it open, but " +
                       hidden.root() +
                       " is mounted with hidepid, so zed cannot see who has it open)");
  // The same /proc without hidepid: nobody there has it open.
  FakeProc open_view;
  leave_a_dead_runs_flag(slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY), lock());
  EXPECT_NE(posix::TtyDevice::open(path_, locks_, error, open_view.hooks()), nullptr) << error;
}

// A scan that stops (a descriptor on a mount that no longer answers) ends after its limit,
// and the line is busy.
TEST_F(LockDirectory, AScanThatStallsEndsAfterItsLimitAndTheLineIsBusy) {
  ZED_SKIP_WITHOUT_TIOCGEXCL();
  FakeProc proc;
  proc.process(4242, "stuck", 3, "/mnt/nfs/notes.txt");
  posix::TtyOpenHooks hooks = proc.hooks();
  hooks.scan.limit = zed::host::kSecond / 10;
  hooks.scan.at_entry = [](const std::string&) {
    for (;;) pause();
  };
  if (geteuid() != 0) {
    // The kernel refuses the open; the search for a holder to name gives up in time.
    ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
    std::string error;
    EXPECT_EQ(posix::TtyDevice::open(path_, locks_, error, hooks), nullptr);
    EXPECT_NE(error.find("busy: another program holds it exclusively (a zed that was killed"),
              std::string::npos)
        << error;
    return;
  }
  leave_a_dead_runs_flag(slave_, lock());
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open(path_, locks_, error, hooks), nullptr);
  EXPECT_EQ(error, path_ +
                       ": busy: another program holds it exclusively (a killed zed's flag is "
                       "taken over only where zed sees that nobody else has it open, but zed "
                       "could not look through " +
                       proc.root() + "/*/fd within 100 ms (a mount that does not answer?))");
  EXPECT_NE(slurp(lock()).find(std::to_string(getpid())), 0u) << "our lock let go";
}

// The same through a real mount that never answers: a FUSE file system whose server never
// replies, behind a descriptor's link.
TEST_F(LockDirectory, AScanThroughAMountThatNeverAnswersEndsAfterItsLimit) {
  ZED_SKIP_WITHOUT_TIOCGEXCL();
  if (geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system of the test's own needs root";
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) GTEST_SKIP() << "no /dev/fuse here";
  const std::string mount_point = outside_ + "/stuck";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
  if (mount("zed-test", mount_point.c_str(), "fuse", 0, options.c_str()) != 0) {
    close(fuse);
    GTEST_SKIP() << "cannot mount FUSE here: " << std::strerror(errno);
  }
  FakeProc proc;
  proc.process(4242, "stuck", 3, mount_point + "/notes.txt");
  posix::TtyOpenHooks hooks = proc.hooks();
  hooks.scan.limit = zed::host::kSecond / 10;
  leave_a_dead_runs_flag(slave_, lock());
  std::string error;
  EXPECT_EQ(posix::TtyDevice::open(path_, locks_, error, hooks), nullptr);
  EXPECT_NE(error.find("could not look through " + proc.root() + "/*/fd within 100 ms"),
            std::string::npos)
      << error;
  umount2(mount_point.c_str(), MNT_DETACH);
  close(fuse);
}

// SIGTERM during the scan ends zed at once, its lock removed; the scanning child goes with it.
TEST_F(LockDirectory, AnEndingSignalEndsZedAtOnceDuringTheScan) {
  ZED_SKIP_WITHOUT_TIOCGEXCL();
  FakeProc proc;
  proc.process(4242, "stuck", 3, "/mnt/nfs/notes.txt");
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);  // a holder to look for
  int heard[2];
  ASSERT_EQ(pipe(heard), 0);
  const pid_t zed = fork();
  if (zed == 0) {
    close(heard[0]);
    zed::host::posix::WayOutSignals way_out;
    posix::TtyOpenHooks hooks = proc.hooks();
    hooks.scan.limit = 3600 * zed::host::kSecond;
    hooks.scan.at_entry = [&](const std::string&) {
      ssize_t ignored = write(heard[1], "s", 1);
      (void)ignored;
      for (;;) pause();
    };
    std::string error;
    posix::TtyDevice::open(path_, locks_, error, hooks);
    _exit(0);
  }
  close(heard[1]);
  char c = 0;
  ASSERT_EQ(read(heard[0], &c, 1), 1) << "the scan has begun";
  EXPECT_EQ(access(lock().c_str(), F_OK), 0) << "the lock is held meanwhile";
  kill(zed, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(zed, &status, 0), zed);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(access(lock().c_str(), F_OK), -1) << "the lock removed on the way out";
  EXPECT_EQ(read(heard[0], &c, 1), 0) << "the scanning child is gone too";
  close(heard[0]);
}

// --- What runs killed in the middle of taking a lock leave ---

TEST_F(LockDirectory, TemporaryFilesOfDeadRunsAreRemovedByTheNextRun) {
  ZED_SKIP_UNLESS_LISTED(locks_);  // zed lists the lock folder to find them
  const std::string gone = std::to_string(gone_pid());
  const std::string live = std::to_string(getppid());
  const std::string dead_one = locks_ + "/LTMP." + gone + ".5f0c9e21";
  const std::string live_one = locks_ + "/LTMP." + live + ".5f0c9e21";
  const std::string planted_link = locks_ + "/LTMP." + gone + ".77aa";
  const std::string other_form = locks_ + "/LTMP." + gone;
  for (const std::string& file : {dead_one, live_one, other_form}) write_text(file, "");
  ASSERT_EQ(symlink(precious_.c_str(), planted_link.c_str()), 0);
  // Outside the initial pid namespace a process not seen may be alive: nothing is removed.
  FakeProc foreign("pid:[4026532999]");
  posix::LockResult taken = posix::take_lock(locks_, path_, foreign.hooks().records);
  ASSERT_EQ(taken.kind, posix::LockResult::kTaken);
  posix::release_lock(taken.path);
  EXPECT_EQ(access(dead_one.c_str(), F_OK), 0);

  EXPECT_EQ(open_error(), "");
  EXPECT_EQ(access(dead_one.c_str(), F_OK), -1) << "a dead run's removed";
  EXPECT_EQ(access(live_one.c_str(), F_OK), 0) << "a live process's kept";
  EXPECT_EQ(access(other_form.c_str(), F_OK), 0) << "a name not of zed's form kept";
  struct stat st {};
  EXPECT_EQ(lstat(planted_link.c_str(), &st), 0) << "a link kept";
  EXPECT_EQ(slurp(precious_), "not zed's\n");
}

// ulimit -f 0: the lock file cannot be written (EFBIG, SIGXFSZ ignored), and the run goes on
// without one, as with a lock folder that cannot be written.
TEST_F(LockDirectory, ALockPastTheFileSizeLimitGoesOnWithoutOne) {
  int words[2];
  ASSERT_EQ(pipe(words), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    zed::host::posix::WayOutSignals way_out;
    rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    std::string error;
    auto tty = posix::TtyDevice::open(path_, locks_, error);
    const std::string said = !tty                      ? error
                             : tty->warnings().empty() ? "no warning"
                                                       : tty->warnings()[0];
    ssize_t ignored = write(words[1], said.data(), said.size());
    (void)ignored;
    _exit(0);
  }
  close(words[1]);
  std::string said;
  char buffer[512];
  ssize_t n;
  while ((n = read(words[0], buffer, sizeof buffer)) > 0) said.append(buffer, n);
  close(words[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "not killed by SIGXFSZ: " << status;
  EXPECT_EQ(said,
            "cannot write lock files in " + locks_ + " (File too large); going on without one");
  EXPECT_EQ(rmdir(locks_.c_str()), 0) << "nothing left in the lock folder";
  mkdir(locks_.c_str(), 0755);
}

}  // namespace
