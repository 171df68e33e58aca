// Every way a real device can fail, each one row: the run ends with exit status 1 and one line
// on standard error that names the device and the cause, the device goes back as found, and
// the program never reports a command as sent that did not reach the device.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "as_nobody.h"
#include "device_line_double.h"
#include "listing_skip.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_home.h"
#include "platform/posix/tty_lock.h"
#include "pty_skip.h"

namespace zed::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// --- In the middle of a run ---

struct MidRunCase {
  const char* name;
  std::function<void(FakeLineControl&)> arrange;
  const char* message;
};

using MidRunFailure = DeviceRun;

TEST_F(MidRunFailure, EndsTheRunWithStatusOneAndNoSentMessage) {
  const MidRunCase cases[] = {
      {"speed refused", [](FakeLineControl& d) { d.frame_error = EINVAL; },
       "/dev/ttyFAKE: the device refuses 1200 baud 8N1"},
      {"I/O error while sending", [](FakeLineControl& d) { d.write_error = EIO; },
       "/dev/ttyFAKE: I/O error while sending (the device went away or hung up)"},
      {"hang-up during the DTR pulse",
       [](FakeLineControl& d) {
         d.read_fails_at = kSecond / 2;
         d.read_error = EPIPE;
       },
       "/dev/ttyFAKE: I/O error while receiving (the device went away or hung up)"},
      {"hang-up after the command",
       [](FakeLineControl& d) { d.read_fails_at = 2 * kSecond + kSecond / 2; },
       "/dev/ttyFAKE: I/O error while receiving (the device went away or hung up)"},
      {"output never leaves", [](FakeLineControl& d) { d.output_stalls = true; },
       "/dev/ttyFAKE: output stalled: 6 bytes not sent after 2 s"},
  };
  for (const MidRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = FakeLineControl(clock_);
    c.arrange(device_);
    clock_.set(0);
    CaptureStderr();
    int code = run("COM2");
    std::string err = GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, std::string("zed: ") + c.message + "\n");
    EXPECT_FALSE(screen_shows(kOffhookSent));
    EXPECT_FALSE(screen_shows(kOnhookSent));
    // The run ended with the port open: DTR and RTS back as found.
    EXPECT_TRUE(device_.lines & modem_line::kDtr);
    EXPECT_TRUE(device_.lines & modem_line::kRts);
  }
}

// Found by the device fuzz target: a key cuts the last pause short, then the device stops
// taking bytes (or sending them) while the end of the command is still in the UART, and bytes
// keep coming in (so the LSR keeps changing). The close's wait for the transmitter must still
// end, as a stall.
TEST_F(MidRunFailure, OutputStoppedUnderTheCloseWhileBytesComeInEndsTheRun) {
  const Nanos stops = 2 * kSecond + 15 * kSecond / 1000;
  const struct {
    const char* name;
    bool refused;  // the device takes no more bytes; else it takes them and never sends them
    const char* message;
  } cases[] = {
      {"writes refused", true, "output stalled: the device takes no more bytes"},
      {"queue never empties", false, "output stalled: 2 bytes not sent after 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = FakeLineControl(clock_);
    clock_.set(0);
    if (c.refused) device_.writes_refused_at = stops;
    if (!c.refused) device_.output_stalls_at = stops;
    for (int i = 0; i < 2000; ++i) device_.incoming.push_back('x');
    keys_.press(2 * kSecond + 11500 * kSecond / 1000000, ' ');
    CaptureStderr();
    int code = run("COM2");
    std::string err = GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, std::string("zed: /dev/ttyFAKE: ") + c.message + "\n");
    EXPECT_LT(clock_.now(), 5 * kSecond);
    EXPECT_FALSE(screen_shows(kOffhookSent));
    EXPECT_TRUE(device_.lines & modem_line::kDtr);
    EXPECT_TRUE(device_.lines & modem_line::kRts);
  }
}

TEST(DeviceLineRates, RatesWithoutADeviceSpeedAreRefusedClearly) {
  host::VirtualClock clock;
  const struct {
    uint16_t divisor;
    uint8_t lcr;
    const char* failure;  // nullptr: taken
  } cases[] = {
      {96, 0x03, nullptr},    // 1200 8N1
      {1047, 0x1A, nullptr},  // 110 7E1
      {1, 0x07, nullptr},     // 115200 8N2
      {16, 0x03, "/dev/ttyFAKE: 7200 baud (divisor 16) is no rate the device takes"},
      {0, 0x03, "/dev/ttyFAKE: a divisor of 0 gives no rate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    FakeLineControl device(clock);
    device::DeviceLine line(device, kDeviceName, kFound9600, nullptr);
    line.settings_changed(c.divisor, c.lcr, 0);
    EXPECT_EQ(line.failure(), c.failure ? c.failure : "");
  }
}

// --- Opening ---

class TempDir {
 public:
  TempDir() {
    char templ[] = "/tmp/zed-device-XXXXXX";
    path_ = mkdtemp(templ);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Pty {
  Pty() {
    char name[128];
    openpty(&master, &slave, name, nullptr, nullptr);
    path = name;
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

// What /proc/PID/comm says, as the busy line names a holder.
std::string process_name(pid_t pid) {
  std::string name;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, f)) name = text;
    std::fclose(f);
  }
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string open_error(const std::string& path, const std::string& lock_dir) {
  std::string error;
  auto tty = posix::TtyDevice::open(path, lock_dir, error);
  return tty ? "" : error;
}

// The open as an unprivileged user would make it, in a child process.
std::string open_error_as_nobody(const std::string& path, const std::string& lock_dir) {
  return testing_user::as_nobody([&] { return open_error(path, lock_dir); });
}

TEST(DeviceOpenFailure, EachCauseIsOneClearLine) {
  ZED_SKIP_WITHOUT_PTYS();
  TempDir locks;
  TempDir files;
  Pty locked;
  Pty held;
  Pty forbidden;
  const std::string regular = files.path() + "/notes.txt";
  std::system(("echo hello > " + regular).c_str());
  // A live process holds the lock file of one pty; another program has the other open.
  {
    std::string lock = locks.path() + "/" + posix::lock_file_name(locked.path);
    FILE* f = std::fopen(lock.c_str(), "w");
    std::fprintf(f, "%10d\n", static_cast<int>(getppid()));
    std::fclose(f);
  }
  ASSERT_EQ(flock(held.slave, LOCK_EX | LOCK_NB), 0);
  // Root's alone, opened as nobody; run without root (a package build), a device of the user's
  // own without any permission is as forbidden to the user.
  chmod(forbidden.path.c_str(), geteuid() == 0 ? 0600 : 0);
  chown(forbidden.path.c_str(), 0, 0);
  // Root's where the chown could be made; the user's own otherwise (a package build's user).
  struct stat forbidden_stat {};
  ASSERT_EQ(stat(forbidden.path.c_str(), &forbidden_stat), 0);
  const passwd* forbidden_owner = getpwuid(forbidden_stat.st_uid);
  const group* forbidden_group = getgrgid(forbidden_stat.st_gid);
  ASSERT_NE(forbidden_owner, nullptr);
  ASSERT_NE(forbidden_group, nullptr);
  const std::string owned_by =
      std::string(forbidden_owner->pw_name) + ":" + forbidden_group->gr_name;

  const std::string lock_dir = locks.path();
  const struct {
    const char* name;
    std::string path;
    std::function<std::string(const std::string&, const std::string&)> open;
    std::string message;
  } cases[] = {
      {"no such device", files.path() + "/ttyUSB9", open_error,
       files.path() + "/ttyUSB9: no such device"},
      {"not a terminal device", regular, open_error, regular + ": not a terminal device"},
      // A name is shown on one line, whatever it holds: no second "zed: ..." line forged.
      {"a name with a line end and an escape in it", files.path() + "/tty\nzed: sent\x1b[2J",
       open_error, files.path() + "/tty\\nzed: sent\\x1B[2J: no such device"},
      {"a character device that is no terminal", "/dev/null", open_error,
       "/dev/null: not a terminal device"},
      {"locked by another program", locked.path, open_error,
       locked.path + ": busy: locked by process " + std::to_string(getppid()) + ", " +
           process_name(getppid()) + " (" + lock_dir + "/" + posix::lock_file_name(locked.path) +
           ")"},
      {"open in another program", held.path, open_error,
       held.path + ": busy: another program has it open"},
      {"permission denied", forbidden.path, open_error_as_nobody,
       forbidden.path + ": permission denied (" + (geteuid() == 0 ? "crw-------" : "c---------") +
           " " + owned_by + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine's own serial ports follow a missing device's line (OwnTrees shows them on
    // trees of its own): its start is what is known here.
    const std::string said = c.open(c.path, lock_dir);
    const std::string missing = ": no such device";
    if (c.message.size() > missing.size() &&
        c.message.compare(c.message.size() - missing.size(), missing.size(), missing) == 0) {
      EXPECT_EQ(said.rfind(c.message + "; ", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, c.message);
    }
  }
  // Nothing left behind but the live lock that was there before.
  EXPECT_EQ(access((lock_dir + "/" + posix::lock_file_name(held.path)).c_str(), F_OK), -1);
  EXPECT_EQ(access((lock_dir + "/" + posix::lock_file_name(locked.path)).c_str(), F_OK), 0);
}

// A /dev and a sysfs of the test's own: names that stat finds, ports that sysfs lists.
class OwnTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    records_.dev = trees_.path() + "/dev";
    records_.sysfs = trees_.path() + "/sys";
    records_.proc = "/proc";
    mkdir(records_.dev.c_str(), 0755);
    mkdir(records_.sysfs.c_str(), 0755);
    mkdir((records_.sysfs + "/class").c_str(), 0755);
    mkdir((records_.sysfs + "/class/tty").c_str(), 0755);
  }
  void node(const std::string& name) {
    std::FILE* f = std::fopen((records_.dev + "/" + name).c_str(), "w");
    std::fclose(f);
  }
  // A tty in sysfs; `type` for a ttyS port (-1: none).
  void sysfs_tty(const std::string& name, int type = -1) {
    const std::string folder = records_.sysfs + "/class/tty/" + name;
    mkdir(folder.c_str(), 0755);
    if (type < 0) return;
    std::FILE* f = std::fopen((folder + "/type").c_str(), "w");
    std::fprintf(f, "%d\n", type);
    std::fclose(f);
  }
  std::string refusal(const std::string& path) {
    posix::TtyOpenHooks hooks;
    hooks.records = records_;
    std::string error;
    auto tty = posix::TtyDevice::open(path, trees_.path(), error, hooks);
    return tty ? "" : error;
  }

  TempDir trees_;
  posix::SystemRecords records_;
};

TEST_F(OwnTrees, AMissingDeviceNamesWhatIsThere) {
  ZED_SKIP_UNLESS_LISTED(records_.sysfs + "/class/tty");  // zed lists the ports there
  node("ttyS0");
  sysfs_tty("ttyS0", 4);
  sysfs_tty("ttyS1", 0);  // named by the 8250 driver, no UART behind it
  sysfs_tty("ttyS10", 4);
  sysfs_tty("ttyUSB0");
  sysfs_tty("ttyACM1");
  sysfs_tty("tty0");
  sysfs_tty("console");
  const std::string dev = records_.dev;
  EXPECT_EQ(refusal("ttyS0"), "ttyS0: no such device; did you mean " + dev + "/ttyS0?");
  EXPECT_EQ(refusal("ttyS9"), "ttyS9: no such device; the serial ports here: " + dev +
                                  "/ttyACM1, " + dev + "/ttyS0, " + dev + "/ttyS10, " + dev +
                                  "/ttyUSB0");
  EXPECT_EQ(refusal(dev + "/ttyS9"), dev + "/ttyS9: no such device; the serial ports here: " + dev +
                                         "/ttyACM1, " + dev + "/ttyS0, " + dev + "/ttyS10, " + dev +
                                         "/ttyUSB0");
}

TEST_F(OwnTrees, NoSerialPortAtAllIsSaid) {
  sysfs_tty("ttyS0", 0);
  sysfs_tty("tty1");
  EXPECT_EQ(refusal("ttyUSB0"),
            "ttyUSB0: no such device; sysfs lists no serial port on this machine");
}

TEST(DeviceOpenFailure, AForbiddenNodeOfTheSerialGroupTellsHowToJoinIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the node to root:dialout";
  const group* dialout = getgrnam("dialout");
  if (!dialout) GTEST_SKIP() << "no group dialout";
  TempDir locks;
  Pty serial;
  chown(serial.path.c_str(), 0, dialout->gr_gid);
  chmod(serial.path.c_str(), 0660);
  EXPECT_EQ(open_error_as_nobody(serial.path, locks.path()),
            serial.path +
                ": permission denied (crw-rw---- root:dialout); 'sudo adduser nobody dialout' "
                "lets you open it, from your next login on");
}

TEST(DeviceOpenFailure, TheHomeReportsWhatTheOpenFound) {
  TempDir locks;
  std::string error;
  host::VirtualClock clock;
  auto home =
      posix::open_tty_home("/dev/zed-no-such-tty", "COM2", clock, nullptr, error, locks.path());
  EXPECT_EQ(home, nullptr);
  // The machine's serial ports follow (OwnTrees shows them on trees of its own).
  EXPECT_EQ(error.rfind("/dev/zed-no-such-tty: no such device; ", 0), 0u) << error;
}

TEST(DeviceOpenFailure, TheHelpScreenNeverOpensTheDevice) {
  host::VirtualClock clock;
  for (const char* tail : {"", "COM9", "H2F8"}) {
    SCOPED_TRACE(tail);
    program::HostOptions options;
    options.device = "/dev/zed-no-such-tty";
    options.command_tail = tail;
    std::string error;
    EXPECT_EQ(posix::make_tty_home(options, clock, error), nullptr);
    EXPECT_EQ(error, "");
  }
}

// --- Locks that are not failures ---

TEST(DeviceLocks, StaleLockIsTakenOverAndOursIsGoneAfterwards) {
  ZED_SKIP_WITHOUT_PTYS();
  TempDir locks;
  Pty pty;
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string lock = locks.path() + "/" + posix::lock_file_name(pty.path);
  {
    FILE* f = std::fopen(lock.c_str(), "w");
    std::fprintf(f, "%10d\n", static_cast<int>(gone));
    std::fclose(f);
  }
  std::string error;
  {
    auto tty = posix::TtyDevice::open(pty.path, locks.path(), error);
    ASSERT_NE(tty, nullptr) << error;
    char text[32] = {};
    FILE* f = std::fopen(lock.c_str(), "r");
    ASSERT_NE(f, nullptr);
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), std::string(10 - std::to_string(getpid()).size(), ' ') +
                                        std::to_string(getpid()) + "\n");
    // While we hold it, nobody else gets it.
    std::string second;
    EXPECT_EQ(posix::TtyDevice::open(pty.path, locks.path(), second), nullptr);
    EXPECT_NE(second.find("busy"), std::string::npos);
  }
  EXPECT_EQ(access(lock.c_str(), F_OK), -1);
}

TEST(DeviceLocks, WithoutALockDirectoryTheDeviceIsStillHeldExclusively) {
  ZED_SKIP_WITHOUT_PTYS();
  Pty pty;
  std::string error;
  auto tty = posix::TtyDevice::open(pty.path, "/nonexistent/zed-locks", error);
  ASSERT_NE(tty, nullptr) << error;
  std::string second;
  EXPECT_EQ(posix::TtyDevice::open(pty.path, "/nonexistent/zed-locks", second), nullptr);
  // The kernel refuses a second open of an exclusive terminal to all but root; root's open gets
  // through and finds the holder's lock.
  EXPECT_EQ(second,
            pty.path + (geteuid() == 0
                            ? ": busy: another program has it open"
                            : ": busy: another program holds it exclusively (a zed that was killed "
                              "may have left it exclusive; close the program on its other side, "
                              "or run zed as root once)"));
}

}  // namespace
}  // namespace zed::test
