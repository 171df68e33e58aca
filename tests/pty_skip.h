// Tests that need pseudo-terminals skip with a line where the machine makes none (a build
// chroot without /dev/pts mounted, where openpty fails): there no test can tell a fault of
// zed's from the missing pair.
#pragma once

#include <pty.h>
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

}  // namespace zed::testing_pty

// In a test's body or a fixture's SetUp: the test ends there, skipped, with the reason.
#define ZED_SKIP_WITHOUT_PTYS()                          \
  do {                                                   \
    if (!::zed::testing_pty::why_no_ptys().empty()) {    \
      GTEST_SKIP() << ::zed::testing_pty::why_no_ptys(); \
    }                                                    \
  } while (0)
