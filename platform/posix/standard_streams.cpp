#include "platform/posix/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zed::posix {

bool make_standard_streams_safe() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, since those below it are open.
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    if (null != fd) {
      int moved = dup2(null, fd);
      ::close(null);
      if (moved != fd) return false;
    }
  }
  return true;
}

}  // namespace zed::posix
