#include "platform/posix/own_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zed::posix {

namespace {
constexpr unsigned kTtyMajor = 5;  // /dev/tty is 5,0: "my controlling terminal"
constexpr unsigned kTtyMinor = 0;

// The controlling terminal's device number, from the seventh field of /proc/self/stat
// (0 when there is none).
dev_t controlling_terminal() {
  int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // The command name in brackets may hold blanks and brackets: count from the last ')'.
  const char* p = std::strrchr(text, ')');
  if (!p) return 0;
  char state;
  int ppid, pgrp, session;
  unsigned tty_nr = 0;
  if (std::sscanf(p + 1, " %c %d %d %d %u", &state, &ppid, &pgrp, &session, &tty_nr) != 5) {
    return 0;
  }
  // major in bits 15..8, minor in bits 31..20 and 7..0.
  const unsigned major_number = (tty_nr >> 8) & 0xFF;
  const unsigned minor_number = (tty_nr & 0xFF) | ((tty_nr >> 12) & 0xFFF00);
  return tty_nr ? makedev(major_number, minor_number) : 0;
}
}  // namespace

bool is_own_terminal(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  if (device.st_rdev == makedev(kTtyMajor, kTtyMinor)) return true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat stream {};
    if (isatty(fd) && fstat(fd, &stream) == 0 && stream.st_rdev == device.st_rdev) {
      return true;
    }
  }
  const dev_t controlling = controlling_terminal();
  return controlling != 0 && controlling == device.st_rdev;
}

}  // namespace zed::posix
