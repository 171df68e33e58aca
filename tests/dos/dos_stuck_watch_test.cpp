// The DOS home's watch over stuck waits, against a fake BIOS tick: 37 ticks of the same reads
// end a wait, across midnight as well; a write, a moved value or a new register starts afresh.
#include <gtest/gtest.h>

#include "platform/dos/stuck_watch.h"

namespace zed::dos {
namespace {

constexpr uint16_t kLsr = 0x3FD;
constexpr uint16_t kMsr = 0x3FE;

// Reads `port` giving `value` once a tick from `from` for `ticks` ticks; the tick of the read
// that tripped the watch, or 0 when none did.
uint32_t poll(StuckWatch& watch, uint16_t port, uint8_t value, uint32_t from, uint32_t ticks) {
  for (uint32_t t = 0; t <= ticks; ++t) {
    const uint32_t now = (from + t) % kTicksPerDay;
    if (watch.read(port, value, now)) return now == 0 ? kTicksPerDay : now;
  }
  return 0;
}

TEST(DosStuckWatch, TheSameReadForThirtySevenTicksEndsTheWait) {
  StuckWatch watch;
  EXPECT_EQ(poll(watch, kLsr, 0x00, 1000, 36), 0u);
  EXPECT_TRUE(watch.read(kLsr, 0x00, 1037));
}

TEST(DosStuckWatch, CountsAcrossMidnight) {
  StuckWatch watch;
  const uint32_t start = kTicksPerDay - 10;
  EXPECT_EQ(poll(watch, kLsr, 0x00, start, 36), 0u);
  EXPECT_TRUE(watch.read(kLsr, 0x00, 27));  // 10 ticks before midnight and 27 after
  // Many reads in one tick count no time at all.
  StuckWatch busy;
  for (int i = 0; i < 100000; ++i) ASSERT_FALSE(busy.read(kLsr, 0x00, 5));
}

TEST(DosStuckWatch, ALoopOverTwoRegistersIsOneLoop) {
  StuckWatch watch;
  for (uint32_t t = 0; t < kStuckTicks; ++t) {
    ASSERT_FALSE(watch.read(kLsr, 0x00, 500 + t));
    ASSERT_FALSE(watch.read(kMsr, 0x30, 500 + t));
  }
  EXPECT_TRUE(watch.read(kLsr, 0x00, 500 + kStuckTicks));
}

TEST(DosStuckWatch, AnythingThatMovesStartsAfresh) {
  StuckWatch moved;
  EXPECT_EQ(poll(moved, kLsr, 0x00, 0, 30), 0u);
  EXPECT_FALSE(moved.read(kLsr, 0x20, 30));  // THRE came: the wait was alive
  EXPECT_EQ(poll(moved, kLsr, 0x20, 31, 35), 0u);
  EXPECT_TRUE(moved.read(kLsr, 0x20, 30 + kStuckTicks));

  StuckWatch written;
  EXPECT_EQ(poll(written, kLsr, 0x00, 0, 30), 0u);
  written.restart();  // a write, a vector change, a pause
  EXPECT_EQ(poll(written, kLsr, 0x00, 31, 36), 0u);
  EXPECT_TRUE(written.read(kLsr, 0x00, 31 + kStuckTicks));

  // Reads of more registers than a poll loop has are no loop.
  StuckWatch wide;
  for (uint32_t t = 0; t < 3 * kStuckTicks; ++t) {
    for (uint16_t port = 0x3F8; port <= 0x3FC; ++port) ASSERT_FALSE(wide.read(port, 0xFF, t));
  }
}

}  // namespace
}  // namespace zed::dos
