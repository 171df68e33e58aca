/*
 * Compares each read with those one to kLongestLoop reads back, counting unbroken matches for each
 * distance; the shortest distance with enough matches is the loop's length.
 */
#include "platform/sim/poll_loop.h"

namespace zed::sim {

void PollLoop::forget() {
  count_ = 0;
  for (int& r : repeats_) r = 0;
}

int PollLoop::read(uint16_t port, uint8_t value) {
  int found = 0;
  for (int n = 1; n <= kLongestLoop; ++n) {
    int& run = repeats_[n - 1];
    if (n > count_) {
      run = 0;
      continue;
    }
    const Read& back = recent_[(last_ - (n - 1) + kLongestLoop) % kLongestLoop];
    run = back.port == port && back.value == value ? run + 1 : 0;
    // The first pass has nothing to match: a two-read loop needs 6 matches, so 8 reads.
    if (found == 0 && run >= (kPasses - 1) * n) found = n;
  }
  last_ = (last_ + 1) % kLongestLoop;
  recent_[last_] = Read{port, value};
  if (count_ < kLongestLoop) ++count_;
  return found;
}

}  // namespace zed::sim
