#include "platform/host/posix/fd_sink.h"

#include <unistd.h>

#include <cerrno>

namespace zed::host::posix {

void FdSink::write(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd_, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the reader went away; the program runs on as on a PC without a screen
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace zed::host::posix
