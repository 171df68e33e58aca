// Output for a person (the screen, the account, messages) that never holds the program up: a
// terminal whose output is stopped (Ctrl-S, hardware flow control) or a reader that stops
// reading must not keep zed from letting go of the serial line, nor from ending.
//
// Writes never wait: what the descriptor does not take at once waits, in order, in a queue
// of the writer's own and goes out at the next write or drain. drain() waits for the queue to
// empty, but gives up once the output has taken nothing for kOutputGrace; what is left is
// dropped, and later drains wait no more until the output takes bytes again.
//
// Descriptors 0 to 2 keep their flags (they are shared with the shell): a terminal or a pipe
// is written through a description of the writer's own, opened non-blocking; a socket with
// MSG_DONTWAIT; a file as it is.
#pragma once

#include <stddef.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/renderer.h"

namespace zed::posix {

constexpr host::Nanos kOutputGrace = host::kSecond;

class OutputWriter final : public host::ByteSink {
 public:
  OutputWriter(int fd, host::Clock& clock);
  ~OutputWriter() override;
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void write(const char* bytes, size_t length) override;
  void drain();

  // Where a signal handler may write (write_within) without blocking for long.
  int signal_fd() const { return own_fd_ >= 0 ? own_fd_ : fd_; }
  bool signal_fd_blocks() const { return own_fd_ < 0 && kind_ != Kind::kFile; }
  size_t queued() const { return queue_.size(); }

 private:
  enum class Kind { kOwn, kSocket, kPolled, kFile };
  // Writes what the output takes now; false when it took nothing of a queue that is not empty.
  bool push();

  int fd_;
  host::Clock& clock_;
  int own_fd_ = -1;
  Kind kind_ = Kind::kFile;
  size_t chunk_ = 0;  // kPolled: bytes a ready descriptor takes without blocking
  std::string queue_;
  bool stalled_ = false;
  bool gone_ = false;  // the reader went away: everything is dropped
};

// Safe in a signal handler: writes `bytes` to `fd` within about `ms` milliseconds, and drops
// what is left then. `blocks` says that `fd` would block (one byte at a time once poll says
// it can take one).
void write_within(int fd, bool blocks, const char* bytes, size_t length, int ms);

}  // namespace zed::posix
