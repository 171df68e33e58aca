// Tests that need pseudo-terminals skip with a line where the machine makes none (a build
// chroot without /dev/pts mounted, where openpty fails): there no test can tell a fault of
// zed's from the missing pair.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zed::testing_pty {

// Empty where a pair can be made; else why not, once for the whole run.
inline const std::string& why_no_ptys() {
  static const std::string why = [] {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      return std::string("no pseudo-terminals here (openpty: ") + std::strerror(errno) +
             "); is /dev/pts mounted?";
    }
    close(master);
    close(slave);
    return std::string();
  }();
  return why;
}

// Empty where TIOCGEXCL reaches the kernel for a pty; else why not. qemu-user (a cross build's
// suite) passes TIOCEXCL on but not TIOCGEXCL, so neither zed nor a test can read the flag
// there.
inline const std::string& why_no_tiocgexcl() {
  static const std::string why = [] {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return why_no_ptys();
    int exclusive = 0;
    const bool read = ioctl(slave, TIOCGEXCL, &exclusive) == 0;
    const int error = errno;
    close(master);
    close(slave);
    if (read) return std::string();
    return std::string("TIOCGEXCL on a pty fails here (") + std::strerror(error) +
           "): the exclusive flag cannot be read, as under qemu-user";
  }();
  return why;
}

}  // namespace zed::testing_pty

// In a test's body or a fixture's SetUp: the test ends there, skipped, with the reason.
#define ZED_SKIP_WITHOUT_PTYS()                          \
  do {                                                   \
    if (!::zed::testing_pty::why_no_ptys().empty()) {    \
      GTEST_SKIP() << ::zed::testing_pty::why_no_ptys(); \
    }                                                    \
  } while (0)

// The same for tests that read a pty's exclusive flag, or need zed to read it.
#define ZED_SKIP_WITHOUT_TIOCGEXCL()                          \
  do {                                                        \
    if (!::zed::testing_pty::why_no_tiocgexcl().empty()) {    \
      GTEST_SKIP() << ::zed::testing_pty::why_no_tiocgexcl(); \
    }                                                         \
  } while (0)
