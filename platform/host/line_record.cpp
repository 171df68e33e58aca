#include "platform/host/line_record.h"

namespace zed::host {

void LineRecord::note(const LineEvent& event) {
  const bool byte = event.kind == LineEvent::kTxd || event.kind == LineEvent::kRxd;
  // Line and hook changes still go in after a flood of bytes filled the record, so the
  // sequence's own edges (the final DTR drop) are never lost; they have room of their own.
  if (events_.size() < (byte ? capacity_ : 2 * capacity_)) {
    events_.push_back(event);
    return;
  }
  switch (event.kind) {
    case LineEvent::kTxd:
      ++txd_not_kept_;
      break;
    case LineEvent::kRxd:
      ++rxd_not_kept_;
      break;
    default:
      ++other_not_kept_;
      break;
  }
}

}  // namespace zed::host
