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

#include "platform/device/tty_device.h"
#include "platform/device/tty_lock.h"
#include "platform/host/clock.h"
#include "platform/posix/device_home.h"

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
  auto home = posix::DeviceHome::open(path_, "COM2", clock, nullptr, error, locks_ + "/none");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(home, nullptr) << error;
  EXPECT_EQ(err, "zed: warning: " + path_ + ": cannot write lock files in " + locks_ +
                     "/none (No such file or directory); going on without one\n");
}

// --- Exclusive use ---

TEST_F(LockDirectory, AnotherProgramsExclusiveUseIsRespectedAndItsFlagKept) {
  ASSERT_EQ(ioctl(slave_, TIOCEXCL), 0);
  // As root the open itself gets through; the flag is what tells.
  EXPECT_EQ(open_error(), path_ + ": busy: another program holds it exclusively");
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

}  // namespace
