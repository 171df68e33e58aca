#include "platform/posix/tty_device.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/posix/way_out.h"
#include "platform/host/printable.h"
#include "platform/posix/holder_scan.h"
#include "platform/posix/line_name.h"
#include "platform/posix/proc_sight.h"
#include "platform/posix/serial_ports.h"
#include "platform/posix/tty_lock.h"

namespace zed::posix {

static_assert(device::modem_line::kDtr == TIOCM_DTR && device::modem_line::kRts == TIOCM_RTS &&
              device::modem_line::kCts == TIOCM_CTS && device::modem_line::kDcd == TIOCM_CAR &&
              device::modem_line::kRi == TIOCM_RNG && device::modem_line::kDsr == TIOCM_DSR);

namespace {
constexpr int kOutputLines = TIOCM_DTR | TIOCM_RTS;
constexpr tcflag_t kFrameFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
// How long closing waits for bytes still queued before the settings change under them.
constexpr host::Nanos kCloseDrain = host::kSecond;
constexpr int kDrainPollMs = 5;

struct Rate {
  uint32_t baud;
  speed_t speed;
};
constexpr Rate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

speed_t speed_for(uint32_t baud) {
  for (const Rate& r : kRates) {
    if (r.baud == baud) return r.speed;
  }
  return B0;
}

uint32_t baud_for(speed_t speed) {
  for (const Rate& r : kRates) {
    if (r.speed == speed) return r.baud;
  }
  return 0;
}

tcflag_t size_flag(uint8_t data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

termios without_hangup(termios settings) {
  settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  return settings;
}

host::Nanos monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<host::Nanos>(ts.tv_sec) * host::kSecond + static_cast<host::Nanos>(ts.tv_nsec);
}

// What an ending signal needs to put the device back: plain data, filled before `active`.
struct SignalRestore {
  volatile sig_atomic_t active;
  int fd;
  termios settings;
  int has_lines;
  int lines;
};
SignalRestore g_signal_restore;

// Safe in a signal handler: the device's settings and modem lines back as found.
void restore_device_on_signal() {
  SignalRestore& s = g_signal_restore;
  if (!s.active) return;
  s.active = 0;
  tcflush(s.fd, TCIFLUSH);
  tcsetattr(s.fd, TCSANOW, &s.settings);
  if (s.has_lines) {
    int raise = s.lines & kOutputLines;
    int lower = ~s.lines & kOutputLines;
    ioctl(s.fd, TIOCMBIS, &raise);
    ioctl(s.fd, TIOCMBIC, &lower);
  }
  ioctl(s.fd, TIOCNXCL);
}

// Descriptors 0 to 2 are the program's streams: a device there would get the screen or the
// trace. The program's start makes them safe; this keeps the device off them regardless.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

std::string open_error(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such device";
    case EACCES:
    case EPERM: {
      // Who may open it, and for the serial group how to join it.
      struct stat node {};
      if (stat(path.c_str(), &node) != 0) return path + ": permission denied";
      return path + ": permission denied" + denied_device_advice(node, user_name());
    }
    case EBUSY:
      return path +
             ": busy: another program holds it exclusively (a zed that was killed may "
             "have left it exclusive; close the program on its other side, or run zed "
             "as root once)";
    case ENOTTY:
    case EISDIR:
      return path + ": not a terminal device";
    default:
      return path + ": " + std::strerror(error);
  }
}
}  // namespace

std::unique_ptr<TtyDevice> TtyDevice::open(const std::string& path,
                                           const std::string& lock_directory, std::string& error,
                                           const TtyOpenHooks& hooks) {
  // The name as messages show it: one line, whatever the name holds.
  const std::string shown = host::printable(path);
  char real[PATH_MAX];
  std::string device = ::realpath(path.c_str(), real) ? std::string(real) : path;
  struct stat named {};
  const bool seen = stat(device.c_str(), &named) == 0;
  if (!seen) {
    const int cause = errno;
    error = open_error(shown, cause);
    if (cause == ENOENT) error += host::printable(missing_device_advice(path, hooks.records));
    return nullptr;
  }
  // Anything but a terminal device gets no lock file and is never opened: a file, a folder,
  // and character devices whose open may act (a watchdog's arms it).
  std::vector<std::string> warnings;
  const DeviceKind kind = S_ISCHR(named.st_mode) ? device_kind(device, named.st_rdev, hooks.records)
                                                 : DeviceKind::kOther;
  if (kind == DeviceKind::kOther) {
    error = open_error(shown, ENOTTY);
    return nullptr;
  }
  if (kind == DeviceKind::kUnknown) {
    warnings.push_back("sysfs is not mounted (" + hooks.records.sysfs +
                       "/dev/char), so zed cannot tell a terminal from another device before "
                       "opening it");
  }
  // Every node of one line (a link, a bind mount, a node of the same numbers made elsewhere)
  // shares the one lock file its kernel name gives.
  const LineName line = line_name(device, named.st_rdev, hooks.records);
  if (line.kind == LineName::kNoLine) {
    error = shown +
            ": no line of its own: each open of it reaches another terminal (as /dev/tty, "
            "/dev/console and /dev/ptmx do)";
    return nullptr;
  }
  // The names a holder's descriptor may show, matched without a look at the file.
  std::vector<std::string> names{device, hooks.records.dev + "/" + line.kernel_name};

  // No stop while the device is half set: from here until the device is let go.
  host::posix::StopsHeldOff stops;
  // An ending signal waits until the lock and the device are on the way out's list (or let
  // go again): no moment of the open leaves either behind. Only a scan of /proc lets signals
  // in (nothing of the device is changed by then).
  host::posix::SignalsHeld held;
  auto holders = [&](const char* before) {
    host::posix::SignalsLetIn let_in(held);
    const HolderScan scan = find_holders(named.st_rdev, names, hooks.records, hooks.scan);
    const std::string who = holders_text(scan.holders);
    return who.empty() ? std::string() : before + who;
  };
  // Judged before the open: a line another run holds is never opened (which raises DTR).
  LockResult lock = take_lock(lock_directory, lock_device_path(line), hooks.records);
  if (lock.kind == LockResult::kBusy) {
    if (lock.holder) {
      const std::string name = process_name(lock.holder, hooks.records.proc);
      error = shown + ": busy: locked by process " + std::to_string(lock.holder) +
              (name.empty() ? "" : ", " + name) + " (" + lock.path + ")";
    } else if (!lock.why.empty()) {
      error = shown + ": busy: its lock file " + lock.path + " " + lock.why;
    } else {
      error = shown + ": busy: locked by another program (" + lock.path + ")";
    }
    return nullptr;
  }
  if (lock.kind == LockResult::kNoLockDir) {
    warnings.push_back("cannot write lock files in " + lock_directory + " (" + lock.why +
                       "); going on without one");
  }
  std::string lock_path = lock.kind == LockResult::kTaken ? lock.path : std::string();
  auto fail = [&](const std::string& message, int fd) -> std::unique_ptr<TtyDevice> {
    if (fd >= 0) ::close(fd);
    if (!lock_path.empty()) release_lock(lock_path);
    error = message;
    return nullptr;
  };

  if (hooks.before_open) hooks.before_open();
  // No controlling terminal, and no wait for a carrier that is not there.
  int fd = above_standard_streams(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) {
    const int cause = errno;
    // The kernel's refusal of another's exclusive flag: named where its holder is seen, else
    // with the hint about a killed run.
    const std::string who = cause == EBUSY ? holders(": ") : std::string();
    if (!who.empty()) return fail(shown + ": busy: another program holds it exclusively" + who, -1);
    return fail(open_error(shown, cause), -1);
  }
  // The lock names the device held: a name switched to another device since it was looked at
  // (a link changed) lets both go, before anything is asked of the device.
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != named.st_rdev) {
    return fail(shown + ": the device changed while zed opened it", fd);
  }

  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    return fail(open_error(shown, errno == EINVAL ? ENOTTY : errno), fd);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return fail(open_error(shown, errno), fd);
    return fail(shown + ": busy: another program has it open" + holders(": "), fd);
  }
  // Another program's exclusive use (which root's open passes through) is respected, and its
  // flag left alone: zed clears only the flag it set itself, or one a dead run left (its lock
  // named a process that is gone, and no other process has the device open), which it takes
  // over as its own. Against another program nothing closes the window between this look and
  // zed's own TIOCEXCL: Linux has no test-and-set of the flag.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
    const std::string busy = shown + ": busy: another program holds it exclusively";
    if (lock.dead_holder == 0) return fail(busy + holders(": "), fd);
    host::posix::SignalsLetIn let_in(held);
    const HolderScan scan = find_holders(named.st_rdev, names, hooks.records, hooks.scan);
    if (!scan.holders.empty()) return fail(busy + ": " + holders_text(scan.holders), fd);
    if (scan.kind != HolderScan::kDone) {
      return fail(busy +
                      " (a killed zed's flag is taken over only where zed sees that nobody "
                      "else has it open, but " +
                      scan_gap(scan, hooks.records, hooks.scan) + ")",
                  fd);
    }
  }
  if (ioctl(fd, TIOCEXCL) != 0) return fail(open_error(shown, errno), fd);

  std::unique_ptr<TtyDevice> tty(new TtyDevice(path, fd));
  tty->found_ = found;
  tty->lock_path_ = lock_path;
  tty->warnings_ = warnings;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) {
    tty->has_modem_lines_ = true;
    tty->found_lines_ = lines;
  } else if (errno != ENOTTY && errno != EINVAL) {
    int saved = errno;
    ioctl(fd, TIOCNXCL);
    tty->lock_path_.clear();
    tty->fd_ = -1;
    return fail(shown + ": " + std::strerror(saved), fd);
  }

  // Raw bytes, no flow control of the device's own, modem lines ignored for reading and
  // writing, and HUPCL clear: closing must never drop DTR under a call in progress.
  termios raw = found;
  cfmakeraw(&raw);
  // The frame stays as found until the UART sets one.
  raw.c_cflag = (raw.c_cflag & ~kFrameFlags) | (found.c_cflag & kFrameFlags);
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With O_NONBLOCK, VMIN 1 makes an empty queue EAGAIN, so that a read of 0 means a hang-up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    int saved = errno;
    ioctl(fd, TIOCNXCL);
    tty->lock_path_.clear();
    tty->fd_ = -1;
    return fail(open_error(shown, saved), fd);
  }

  // The run's record starts with the run: what came in before (a late answer to the last
  // run, line noise) is counted and dropped, never read as the modem's reply to this one.
  int waiting = 0;
  if (ioctl(fd, TIOCINQ, &waiting) == 0 && waiting > 0) {
    tty->discarded_at_open_ = static_cast<uint64_t>(waiting);
  }
  tcflush(fd, TCIFLUSH);

  SignalRestore& s = g_signal_restore;
  s.active = 0;
  s.fd = fd;
  s.settings = without_hangup(found);
  s.has_lines = tty->has_modem_lines_ ? 1 : 0;
  s.lines = tty->found_lines_;
  s.active = 1;
  host::posix::way_out_add(restore_device_on_signal);
  return tty;
}

TtyDevice::~TtyDevice() {
  if (fd_ < 0) return;
  drain(kCloseDrain);
  // No signal between putting the device back and leaving the way out's list.
  host::posix::SignalsHeld held;
  // What came in for this run and was never read is nobody's now; left in the queue, the
  // found settings (ECHO, say) would send it straight back to the modem.
  tcflush(fd_, TCIFLUSH);
  restore_settings();
  ioctl(fd_, TIOCNXCL);
  g_signal_restore.active = 0;
  host::posix::way_out_remove(restore_device_on_signal);
  ::close(fd_);
  if (!lock_path_.empty()) release_lock(lock_path_);
}

void TtyDevice::restore_modem_lines() {
  if (!has_modem_lines_) return;
  raise_modem_lines(found_lines_ & kOutputLines);
  lower_modem_lines(~found_lines_ & kOutputLines);
}

int TtyDevice::set_frame(const device::Frame& frame) {
  speed_t speed = speed_for(frame.baud);
  if (speed == B0) return EINVAL;
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return errno;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return EINVAL;
  t.c_cflag &= ~kFrameFlags;
  t.c_cflag |= size_flag(frame.data_bits);
  switch (frame.parity) {
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    case 'E':
      t.c_cflag |= PARENB;
      break;
    case 'M':
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (frame.stop_bits == 2) t.c_cflag |= CSTOPB;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return errno == EINVAL ? EINVAL : errno;
  // tcsetattr succeeds when any part of the change took; read back what the device holds.
  termios now{};
  if (tcgetattr(fd_, &now) != 0) return errno;
  if (!(frame_of(now) == frame)) return EINVAL;
  return 0;
}

int TtyDevice::restore_frame() {
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return errno;
  t.c_cflag = (t.c_cflag & ~kFrameFlags) | (found_.c_cflag & kFrameFlags);
  if (cfsetispeed(&t, cfgetispeed(&found_)) != 0 || cfsetospeed(&t, cfgetospeed(&found_)) != 0) {
    return EINVAL;
  }
  return tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : errno;
}

int TtyDevice::restore_settings() {
  termios settings = without_hangup(found_);
  return tcsetattr(fd_, TCSANOW, &settings) == 0 ? 0 : errno;
}

int TtyDevice::get_modem_lines(int& lines) {
  return ioctl(fd_, TIOCMGET, &lines) == 0 ? 0 : errno;
}

int TtyDevice::raise_modem_lines(int lines) {
  return ioctl(fd_, TIOCMBIS, &lines) == 0 ? 0 : errno;
}

int TtyDevice::lower_modem_lines(int lines) {
  return ioctl(fd_, TIOCMBIC, &lines) == 0 ? 0 : errno;
}

int TtyDevice::write_byte(uint8_t byte) {
  ssize_t n = ::write(fd_, &byte, 1);
  if (n == 1) return 0;
  return n < 0 ? errno : EAGAIN;
}

int TtyDevice::read_byte(uint8_t& byte) {
  ssize_t n = ::read(fd_, &byte, 1);
  if (n == 1) return 0;
  // With O_NONBLOCK an empty queue is EAGAIN; end of file is a hang-up.
  return n < 0 ? errno : EPIPE;
}

int TtyDevice::output_queue(int& bytes) {
  return ioctl(fd_, TIOCOUTQ, &bytes) == 0 ? 0 : errno;
}

int TtyDevice::drain(host::Nanos limit) {
  const host::Nanos start = monotonic_now();
  for (;;) {
    int queued = 0;
    if (int error = output_queue(queued)) return error;
    if (queued == 0) return 0;
    if (monotonic_now() - start >= limit) return ETIMEDOUT;
    poll(nullptr, 0, kDrainPollMs);
  }
}

device::Frame frame_of(const termios& settings) {
  device::Frame frame{baud_for(cfgetospeed(&settings)), 8, 'N', 1};
  switch (settings.c_cflag & CSIZE) {
    case CS5:
      frame.data_bits = 5;
      break;
    case CS6:
      frame.data_bits = 6;
      break;
    case CS7:
      frame.data_bits = 7;
      break;
    default:
      break;
  }
  const tcflag_t c = settings.c_cflag;
  if (c & PARENB) {
    if (c & CMSPAR) {
      frame.parity = (c & PARODD) ? 'M' : 'S';
    } else {
      frame.parity = (c & PARODD) ? 'O' : 'E';
    }
  }
  frame.stop_bits = (c & CSTOPB) ? 2 : 1;
  return frame;
}

}  // namespace zed::posix
