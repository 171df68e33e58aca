// wait_seconds on DOS: how many ticks a pause takes, and how they are counted when the BIOS
// tick count goes back to 0 at midnight (DOSBox 0.74 never wraps it, so this is where it shows).
#include <gtest/gtest.h>

#include "platform/dos/pause.h"

namespace zed::dos {
namespace {

TEST(DosPause, TicksForSeconds) {
  struct Case {
    int32_t seconds;
    uint32_t ticks;
  };
  for (Case c : {Case{1, 18}, Case{3, 55}, Case{8, 146}, Case{0, 0}, Case{-1, 0}}) {
    EXPECT_EQ(pause_ticks(c.seconds), c.ticks) << c.seconds << " s";
  }
}

TEST(DosPause, TicksSinceAcrossMidnight) {
  struct Case {
    uint32_t start, now, since;
  };
  for (Case c : {Case{100, 118, 18}, Case{7, 7, 0}, Case{kTicksPerDay - 16, 2, 18},
                 Case{kTicksPerDay - 1, 0, 1}, Case{0, kTicksPerDay - 1, kTicksPerDay - 1}}) {
    EXPECT_EQ(ticks_since(c.start, c.now), c.since) << c.start << " to " << c.now;
  }
}

}  // namespace
}  // namespace zed::dos
