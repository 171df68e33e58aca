// Reading what a program in a child wrote to its pseudo-terminal.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace zed::testing_pty {

// Reads `master` into `output` until `marker` has come; false when the far side closes or
// nothing comes for a long while, which only a broken program makes happen.
inline bool read_until(int master, std::string& output, const std::string& marker) {
  while (output.find(marker) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace zed::testing_pty
