#include "platform/host/renderer.h"

#include "platform/host/charset.h"

namespace zed::host {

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
