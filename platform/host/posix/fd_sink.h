// A ByteSink over a file descriptor (renderer.h).
#pragma once

#include <stddef.h>

#include "platform/host/renderer.h"

namespace zed::host::posix {

// Writes to a file descriptor, all of it, retrying after signals.
class FdSink final : public host::ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(const char* bytes, size_t length) override;

 private:
  int fd_;
};

}  // namespace zed::host::posix
