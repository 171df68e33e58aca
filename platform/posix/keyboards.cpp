/*
 * Polls with a zero timeout before each read, so asking for a key does not wait for one. In both
 * classes pending() does the reading and take() hands over what was stored, so take() is valid
 * only after pending() returned true. The end is reported once stored keys are used up.
 */
#include "platform/posix/keyboards.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zed::posix {

namespace {
// Ready to read without blocking: data, end of file, or an error that read will report.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
}  // namespace

void TerminalKeyboard::read_available() {
  if (closed_ || !readable(fd_)) return;
  unsigned char bytes[64];
  ssize_t n;
  while ((n = read(fd_, bytes, sizeof bytes)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    decoder_.feed(bytes, static_cast<size_t>(n), clock_.now(), keys_);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    closed_ = true;
    decoder_.finish(keys_);
  }
}

bool TerminalKeyboard::pending() {
  if (keys_.empty()) read_available();
  // Settling follows the read, so bytes that have already arrived can complete an open sequence
  // before the clock closes it.
  if (keys_.empty()) decoder_.settle(clock_.now(), keys_);
  return !keys_.empty();
}

host::Key TerminalKeyboard::take() {
  host::Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalKeyboard::at_end() {
  return closed_ && keys_.empty();
}

bool InputKeyboard::pending() {
  // A byte not yet taken stops further reading, so it is not overwritten.
  if (has_byte_ || at_eof_ || !readable(fd_)) return has_byte_;
  ssize_t n;
  while ((n = read(fd_, &byte_, 1)) < 0 && errno == EINTR) {
  }
  if (n == 1) {
    has_byte_ = true;
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    at_eof_ = true;
  }
  return has_byte_;
}

host::Key InputKeyboard::take() {
  has_byte_ = false;
  return host::Key{{byte_, 0}, 1};
}

bool InputKeyboard::at_end() {
  return at_eof_ && !has_byte_;
}

}  // namespace zed::posix
