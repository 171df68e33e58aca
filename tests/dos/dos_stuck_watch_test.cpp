// The rule of the watch over stuck waits (serial/stuck_wait.h) as ZED.COM counts it, against a
// fake BIOS tick: 37 ticks of a wait's own time without progress on the bit it waits for end
// it, whatever the other bits do; a frozen gap between two reads is none of its time; midnight's
// wrap is counted across; the UART and the wait are told from the accesses alone.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/dos/stuck_watch.h"

namespace zed::dos {
namespace {

constexpr uint16_t kBase = 0x2F9;  // a slip of the finger: COM2's registers one up
constexpr uint16_t kLsr = kBase + 5;
constexpr uint16_t kMsr = kBase + 6;
constexpr uint8_t kThre = 0x20;
constexpr uint8_t kTemt = 0x40;
constexpr uint8_t kCtsAndDelta = 0x11;

// The set-up's accesses as the driver makes them: the LCR first, then the divisor (the base).
StuckWatch opened() {
  StuckWatch watch;
  watch.touched(kBase + 3);
  watch.touched(0x21);  // the 8259 belongs to no UART
  watch.touched(kBase + 0);
  watch.touched(kBase + 4);
  watch.restart();
  return watch;
}

// One pass of a wait's loop at tick `now`: the LSR, and for the THRE wait the carrier test.
bool pass(StuckWatch& watch, bool thre_wait, uint8_t lsr, uint32_t now, uint8_t msr = 0x00) {
  bool stuck = watch.read(kLsr, lsr, now);
  if (thre_wait) stuck = watch.read(kMsr, msr, now) || stuck;
  return stuck;
}

struct WaitCase {
  const char* name;
  bool thre_wait;
  uint8_t lsr;  // what the register at base + 5 reads throughout
  StuckWait kind;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

const WaitCase kWaitCases[] = {
    {"ThreNeverComes", true, 0x00, StuckWait::kThre},
    // TEMT is waited for; THRE set beside it is no progress.
    {"TemtNeverComes", false, kThre, StuckWait::kTemt},
    // An MSR over the LSR: DSR where THRE is looked for, RI where TEMT is.
    {"AnMsrWhereTheLsrShouldBe", true, 0xB0, StuckWait::kThre},
};

class StuckWaitKinds : public ::testing::TestWithParam<WaitCase> {};

TEST_P(StuckWaitKinds, ThirtySevenTicksOfTheLoopEndIt) {
  const WaitCase& c = GetParam();
  StuckWatch watch = opened();
  EXPECT_EQ(watch.base(), kBase);
  for (uint32_t t = 0; t < kStuckTicks; ++t) {
    // Many passes a tick count no time at all.
    for (int i = 0; i < 50; ++i) ASSERT_FALSE(pass(watch, c.thre_wait, c.lsr, 1000 + t)) << t;
  }
  EXPECT_TRUE(pass(watch, c.thre_wait, c.lsr, 1000 + kStuckTicks));
  EXPECT_EQ(watch.kind(), c.kind);
  EXPECT_EQ(watch.base(), kBase);
}

INSTANTIATE_TEST_SUITE_P(Waits, StuckWaitKinds, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Pause key held for 3 s, or another program holding the machine: the loop did not run,
// and its count starts again after the gap.
TEST(DosStuckWatch, AFrozenGapIsNoneOfTheWaitsTime) {
  StuckWatch watch = opened();
  for (uint32_t t = 0; t < 30; ++t) ASSERT_FALSE(pass(watch, true, 0x00, 500 + t));
  uint32_t now = 500 + 30 + 55;  // 55 ticks without a read
  for (uint32_t t = 0; t < kStuckTicks; ++t) ASSERT_FALSE(pass(watch, true, 0x00, now + t)) << t;
  EXPECT_TRUE(pass(watch, true, 0x00, now + kStuckTicks));

  // A gap of three ticks is still the loop's (a slow machine, a long interrupt).
  StuckWatch slow = opened();
  uint32_t tick = 700;
  bool stuck = false;
  while (!stuck && tick < 700 + 2 * kStuckTicks) {
    stuck = pass(slow, true, 0x00, tick);
    tick += kFrozenGapTicks;
  }
  EXPECT_TRUE(stuck);
  EXPECT_LE(tick - 700, kStuckTicks + 2 * kFrozenGapTicks);
}

// CTS toggling every two ticks on the register read as the LSR (a modem's MSR one port down):
// the wait still makes no progress on THRE and ends. THRE itself moving starts it afresh.
TEST(DosStuckWatch, AMovingLineIsNoProgress) {
  StuckWatch watch = opened();
  for (uint32_t t = 0; t < kStuckTicks; ++t) {
    const uint8_t lsr = (t / 2) % 2 ? kCtsAndDelta : 0x00;
    ASSERT_FALSE(pass(watch, true, lsr, 100 + t, static_cast<uint8_t>(~lsr))) << t;
  }
  EXPECT_TRUE(pass(watch, true, 0x00, 100 + kStuckTicks));

  StuckWatch moved = opened();
  for (uint32_t t = 0; t < 30; ++t) ASSERT_FALSE(pass(moved, false, 0x00, t));
  ASSERT_FALSE(pass(moved, false, kTemt, 30));  // the transmitter emptied once
  for (uint32_t t = 31; t < 30 + kStuckTicks; ++t) ASSERT_FALSE(pass(moved, false, kTemt, t));
  EXPECT_TRUE(pass(moved, false, kTemt, 30 + kStuckTicks));
}

TEST(DosStuckWatch, CountsAcrossMidnight) {
  StuckWatch watch = opened();
  const uint32_t start = kTicksPerDay - 10;
  for (uint32_t t = 0; t < kStuckTicks; ++t) {
    ASSERT_FALSE(pass(watch, false, 0x00, (start + t) % kTicksPerDay)) << t;
  }
  EXPECT_TRUE(pass(watch, false, 0x00, 27));  // 10 ticks before midnight and 27 after
}

// A write, a vector change, a pause or a key poll: the main line is in no wait. Reads of other
// registers (the LCR read back, the 8259) are no wait's.
TEST(DosStuckWatch, WhatIsNoWait) {
  StuckWatch written = opened();
  for (uint32_t t = 0; t < 30; ++t) ASSERT_FALSE(pass(written, true, 0x00, t));
  written.restart();
  for (uint32_t t = 30; t < 30 + kStuckTicks; ++t) ASSERT_FALSE(pass(written, true, 0x00, t));
  EXPECT_TRUE(pass(written, true, 0x00, 30 + kStuckTicks));

  StuckWatch others = opened();
  for (uint32_t t = 0; t < 3 * kStuckTicks; ++t) {
    for (uint16_t port : {uint16_t{kBase + 3}, uint16_t{0x21}, uint16_t{kBase + 2}}) {
      ASSERT_FALSE(others.read(port, 0xFF, t));
    }
  }
  EXPECT_EQ(others.kind(), StuckWait::kNone);
}

// The UART is the first one touched, whatever port of it came first; its registers wrap at the
// top of the port space as the bus decodes them.
TEST(DosStuckWatch, TheUartComesFromTheAccesses) {
  StuckWatch none;
  EXPECT_EQ(none.base(), 0);
  StuckWatch wrapped;
  wrapped.touched(0x0001);  // the LCR of a UART at FFFE
  wrapped.touched(0xFFFE);
  wrapped.touched(0x0004);
  EXPECT_EQ(wrapped.base(), 0xFFFE);
  StuckWatch later;
  later.touched(0x3FB);
  later.touched(0x3F8);
  later.touched(0x2F8);  // another UART's register is not this one's
  EXPECT_EQ(later.base(), 0x3F8);
}

}  // namespace
}  // namespace zed::dos
