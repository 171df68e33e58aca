#include "platform/posix/output_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zed::posix {

namespace {
// More than a whole run writes; past it a reader that never reads costs no more memory.
constexpr size_t kMostQueued = 1u << 20;

// A description of our own on the file behind `fd`, non-blocking; -1 where there is none to
// be had safely. Only terminals and pipes: a regular file reopened would start at offset 0,
// and a pseudo-terminal's master reopened would be a new pseudo-terminal.
int own_description(int fd, const struct stat& found) {
  const bool terminal = isatty(fd) == 1;
  if (!terminal && !S_ISFIFO(found.st_mode)) return -1;
  int pty_number = 0;
  if (terminal && ioctl(fd, TIOCGPTN, &pty_number) == 0) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int own = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat opened {};
  if (fstat(own, &opened) != 0 || opened.st_rdev != found.st_rdev ||
      opened.st_ino != found.st_ino || opened.st_dev != found.st_dev) {
    ::close(own);
    return -1;
  }
  return own;
}

long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

OutputWriter::OutputWriter(int fd, host::Clock& clock) : fd_(fd), clock_(clock) {
  struct stat found {};
  if (fstat(fd, &found) != 0) {
    gone_ = true;
    return;
  }
  if (S_ISSOCK(found.st_mode)) {
    kind_ = Kind::kSocket;
    return;
  }
  own_fd_ = own_description(fd, found);
  if (own_fd_ >= 0) {
    kind_ = Kind::kOwn;
  } else if (isatty(fd) == 1 || S_ISFIFO(found.st_mode)) {
    // A ready terminal takes at least a byte, a ready pipe PIPE_BUF bytes, without blocking.
    kind_ = Kind::kPolled;
    chunk_ = isatty(fd) == 1 ? 1 : PIPE_BUF;
  }
}

OutputWriter::~OutputWriter() {
  if (own_fd_ >= 0) ::close(own_fd_);
}

void OutputWriter::write(const char* bytes, size_t length) {
  if (gone_) return;
  if (queue_.size() + length > kMostQueued) length = kMostQueued - queue_.size();
  queue_.append(bytes, length);
  push();
}

bool OutputWriter::push() {
  size_t sent = 0;
  while (sent < queue_.size()) {
    const char* next = queue_.data() + sent;
    const size_t left = queue_.size() - sent;
    ssize_t n = -1;
    switch (kind_) {
      case Kind::kOwn:
        n = ::write(own_fd_, next, left);
        break;
      case Kind::kSocket:
        n = ::send(fd_, next, left, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case Kind::kPolled: {
        pollfd ready{fd_, POLLOUT, 0};
        if (poll(&ready, 1, 0) <= 0) {
          errno = EAGAIN;
        } else {
          // Not ready but in error or hung up: the write says so.
          n = ::write(fd_, next, left < chunk_ ? left : chunk_);
        }
        break;
      }
      case Kind::kFile:
        n = ::write(fd_, next, left);
        break;
    }
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The reader went away or the output failed: the run goes on as on a PC without a screen.
    gone_ = true;
    queue_.clear();
    return true;
  }
  queue_.erase(0, sent);
  if (sent > 0) stalled_ = false;
  return sent > 0 || queue_.empty();
}

void OutputWriter::drain() {
  host::Nanos moved_at = clock_.now();
  for (;;) {
    const bool moved = push();
    if (queue_.empty()) return;
    if (moved) moved_at = clock_.now();
    if (stalled_ || clock_.now() - moved_at >= kOutputGrace) {
      queue_.clear();
      stalled_ = true;
      return;
    }
    clock_.idle_until_writable(moved_at + kOutputGrace, signal_fd());
  }
}

void write_within(int fd, bool blocks, const char* bytes, size_t length, int ms) {
  const int saved = errno;
  const long deadline = monotonic_ms() + ms;
  while (length > 0) {
    const long left = deadline - monotonic_ms();
    if (left <= 0) break;
    pollfd ready{fd, POLLOUT, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    const ssize_t n = ::write(fd, bytes, blocks ? 1 : length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  errno = saved;
}

}  // namespace zed::posix
