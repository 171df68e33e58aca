#include "platform/host/renderer.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host/charset.h"

namespace zed::host {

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

void StreamRenderer::cell_written(const Screen& screen, int row, int col) {
  append_cp437(pending_, screen.cell(row, col).ch, charset_);
}

void StreamRenderer::line_ended(const Screen&) {
  pending_ += "\r\n";
}

void StreamRenderer::flush() {
  if (pending_.empty()) return;
  sink_.write(pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace zed::host
