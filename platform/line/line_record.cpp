/*
 * Picks a pair of counters by the event's kind, so TXD, RXD and all other kinds fill up separately
 * while sharing one vector.
 */
#include "platform/line/line_record.h"

namespace zed::line {

void LineRecord::note(const LineEvent& event) {
  size_t* kept = &other_kept_;
  uint64_t* not_kept = &other_not_kept_;
  if (event.kind == LineEvent::kTxd) {
    kept = &txd_kept_;
    not_kept = &txd_not_kept_;
  } else if (event.kind == LineEvent::kRxd) {
    kept = &rxd_kept_;
    not_kept = &rxd_not_kept_;
  }
  if (*kept < capacity_) {
    events_.push_back(event);
    ++*kept;
  } else {
    ++*not_kept;
  }
}

}  // namespace zed::line
