// The receive ring: the handler's stores with the lazy wrap and the full-ring drop, the XOFF
// and XON thresholds, taking bytes, flushing, and bytes that arrive in the middle of either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "driver_bus.h"

namespace zed::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Puts the ring in a chosen state directly, so a case can start at an edge without first receiving
// hundreds of bytes.
class RingTest : public DriverTest {
 protected:
  // Nothing checks the three values against each other. The count must equal head minus tail, plus
  // 1024 when the head has wrapped behind the tail: 500 and 501 give 1023. The cells keep whatever
  // they held.
  void place(uint16_t head, uint16_t tail, int16_t count) {
    port_state.rx_head = head;
    port_state.rx_tail = tail;
    port_state.rx_count = count;
  }
};

// One byte value arriving `times` times, with a separate interrupt for each arrival.
struct Burst {
  uint8_t byte;
  int times;
};

struct ReceiveCase {
  const char* name;
  // Positions run from 0 to 1024, not 1023: after the last cell is used an index rests at 1024 and
  // goes round only at the next store or take.
  uint16_t head, tail;
  int16_t count;
  bool xon_xoff, xoff_sent;
  std::vector<Burst> bursts;
  // Afterwards:
  uint16_t want_head;
  int16_t want_count;
  uint32_t want_dropped;
  uint16_t want_paused, want_xoff_sent;
  int want_xoffs;
};
void PrintTo(const ReceiveCase& c, std::ostream* os) {
  *os << c.name;
}

// A store that would bring the head onto a non-zero tail is dropped, since equal positions mean an
// empty ring; that limits the ring to 1023 bytes. With the tail at 0 the head can rest at 1024
// without meeting it, so all 1024 cells fill: 1030 arrivals leave 6 dropped. With flow control on,
// XON and XOFF bytes are not stored, yet they still run the threshold check, as XoffOnControlByte
// shows.
const ReceiveCase kReceiveCases[] = {
    {"LazyWrapAtEnd", 1024, 1000, 24, false, false, {{'a', 1}}, 1, 25, 0, 0, 0, 0},
    {"HoldsAll1024AfterReset", 0, 0, 0, false, false, {{'a', 1024}}, 1024, 1024, 0, 0, 0, 0},
    {"FullAfterResetDrops", 0, 0, 0, false, false, {{'a', 1030}}, 1024, 1024, 6, 0, 0, 0},
    {"HeadNeverLandsOnTail", 500, 501, 1023, false, false, {{'a', 1}}, 500, 1023, 1, 0, 0, 0},
    {"TailRestingAtEnd", 1023, 1024, 1023, false, false, {{'a', 1}}, 1023, 1023, 1, 0, 0, 0},
    {"HeadAtEndTailAtOne", 1024, 1, 1023, false, false, {{'a', 1}}, 1024, 1023, 1, 0, 0, 0},
    {"LastFreeCell", 499, 501, 1022, false, false, {{'a', 2}}, 500, 1023, 1, 0, 0, 0},
    {"ControlsAreDataWithoutFlow",
     0,
     0,
     0,
     false,
     false,
     {{kXoff, 1}, {kXon, 1}},
     2,
     2,
     0,
     0,
     0,
     0},
    {"XoffPauses", 0, 0, 0, true, false, {{kXoff, 1}}, 0, 0, 0, 1, 0, 0},
    {"XonResumes", 0, 0, 0, true, false, {{kXoff, 1}, {'a', 1}, {kXon, 1}}, 1, 1, 0, 0, 0, 0},
    {"NoXoffAt768", 0, 0, 0, true, false, {{'a', 768}}, 768, 768, 0, 0, 0, 0},
    {"XoffAt769", 0, 0, 0, true, false, {{'a', 769}}, 769, 769, 0, 0, 1, 1},
    {"OneXoffOnly", 0, 0, 0, true, false, {{'a', 800}}, 800, 800, 0, 0, 1, 1},
    {"XoffOnControlByte", 769, 0, 769, true, false, {{kXon, 1}}, 769, 769, 0, 0, 1, 1},
    {"NoXoffWhileOneIsOut", 800, 0, 800, true, true, {{'a', 1}}, 801, 801, 0, 0, 1, 0},
    {"NoXoffWithoutFlow", 0, 0, 0, false, false, {{'a', 900}}, 900, 900, 0, 0, 0, 0},
    {"FullRingWithFlow", 0, 0, 0, true, false, {{'a', 1100}}, 1024, 1024, 76, 0, 1, 1},
};

class ReceiveTest : public RingTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTest, StoresCountsAndFlows) {
  const ReceiveCase& c = GetParam();
  // The open comes first because it also clears the log, so the writes and reads counted below
  // belong to the bursts alone.
  open_com1(c.xon_xoff ? 1 : 0);
  place(c.head, c.tail, c.count);
  port_state.xoff_sent = c.xoff_sent;

  int interrupts = 0;
  for (const Burst& b : c.bursts) {
    receive(b.byte, b.times);
    interrupts += b.times;
  }

  EXPECT_EQ(port_state.rx_head, c.want_head);
  // Storing or dropping must leave the tail alone; it moves only when bytes are taken or flushed.
  EXPECT_EQ(port_state.rx_tail, c.tail);
  EXPECT_EQ(port_state.rx_count, c.want_count);
  EXPECT_EQ(port_state.rx_dropped, c.want_dropped);
  EXPECT_EQ(port_state.tx_paused, c.want_paused);
  EXPECT_EQ(port_state.xoff_sent, c.want_xoff_sent);
  // The parentheses matter: they build want_xoffs copies of kXoff, or an empty vector for 0, where
  // braces would build a two-element list.
  EXPECT_EQ(bus.written(com1::kThr), std::vector<uint8_t>(c.want_xoffs, kXoff));
  // Dropped or not, each interrupt is acknowledged and its byte read.
  EXPECT_EQ(bus.written(kPicCommand), std::vector<uint8_t>(interrupts, 0x20));
  EXPECT_EQ(bus.reads(com1::kRbr), interrupts);
  EXPECT_EQ(rx_ready(), port_state.rx_count > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveTest, ::testing::ValuesIn(kReceiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 769th byte crosses the threshold. The two scripted LSR reads show a busy transmitter, then
// the bus falls back to the idle value from open_com1, so exactly three polls come before the
// XOFF. No interrupt entry is logged because receive calls the handler directly.
TEST_F(RingTest, HandlerAcknowledgesBeforeReadingAndWaitsForThreBeforeXoff) {
  open_com1(1);
  place(768, 0, 768);
  bus.script(com1::kLsr, {0x00, 0x00});
  receive('a');
  EXPECT_THAT(bus.log(),
              ElementsAre(Out(kPicCommand, 0x20), In(com1::kRbr, 'a'), In(com1::kLsr, 0x00),
                          In(com1::kLsr, 0x00), In(com1::kLsr, kIdleLsr), Out(com1::kThr, kXoff)));
}

// Cells less than 256 apart hold different values, so a take from a neighbouring cell shows up.
// Values above 127 also check that the byte is not sign-extended: cell 1023 holds 252.
uint8_t pattern(uint16_t position) {
  return static_cast<uint8_t>(position * 7 + 3);
}

struct TakeCase {
  const char* name;
  uint16_t head, tail;
  int16_t count;
  bool xoff_sent;
  int16_t want_byte;
  uint16_t want_tail;
  int16_t want_count;
  uint16_t want_xoff_sent;
  std::vector<uint8_t> want_thr;
};
void PrintTo(const TakeCase& c, std::ostream* os) {
  *os << c.name;
}

// XON goes out only if an XOFF is outstanding and the count falls below 256. A tail of 1024 reads
// cell 0 and ends at 1, while a take from cell 1023 leaves the tail at 1024.
const TakeCase kTakeCases[] = {
    {"EmptyChangesNothing", 5, 5, 0, true, 0, 5, 0, 1, {}},
    {"XonWhenFallingTo255", 300, 44, 256, true, pattern(44), 45, 255, 0, {kXon}},
    {"NoXonAt256", 301, 44, 257, true, pattern(44), 45, 256, 1, {}},
    {"NoXonWithoutXoff", 54, 44, 10, false, pattern(44), 45, 9, 0, {}},
    {"TailAtEndWraps", 3, 1024, 3, false, pattern(0), 1, 2, 0, {}},
    {"LastCellLeavesTailAtEnd", 2, 1023, 3, false, pattern(1023), 1024, 2, 0, {}},
};

class TakeTest : public RingTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakeTest, TakesOneByte) {
  const TakeCase& c = GetParam();
  open_com1(1);
  for (uint16_t i = 0; i < kRxBufferSize; ++i) port_state.rx_buffer[i] = pattern(i);
  place(c.head, c.tail, c.count);
  port_state.xoff_sent = c.xoff_sent;

  // An empty ring also returns 0, so the unchanged tail and count are what prove that nothing was
  // taken.
  EXPECT_EQ(rx_byte(), c.want_byte);
  EXPECT_EQ(port_state.rx_head, c.head);
  EXPECT_EQ(port_state.rx_tail, c.want_tail);
  EXPECT_EQ(port_state.rx_count, c.want_count);
  EXPECT_EQ(port_state.xoff_sent, c.want_xoff_sent);
  EXPECT_THAT(bus.written(com1::kThr), ElementsAreArray(c.want_thr));
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeTest, ::testing::ValuesIn(kTakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bursts in and out at random: bytes come out in order, never corrupted; rx_count always
// equals the unread bytes; a byte is dropped only when the ring is full. A flush now and then
// gives the reader at 0 that lets all 1,024 cells fill.
TEST_F(RingTest, StreamKeepsOrderAndDropsOnlyWhenFull) {
  // Opened without a handshake, because the byte counter passes through 17 and 19, which must be
  // stored here as data.
  open_com1();
  std::deque<uint8_t> unread;
  // A fixed seed makes each run identical, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  uint8_t sent = 0;
  int wraps = 0, drops = 0, full_at_tail_zero = 0;
  for (int round = 0; round < 200; ++round) {
    // The bus aborts past a million logged accesses, so the log is not left to grow over all the
    // rounds.
    bus.clear_log();
    if (round % 50 == 0) {
      rx_flush();
      unread.clear();
    }
    // After a flush, 1100 arrivals fill 1024 cells and drop 76. Other rounds bring in slightly
    // more on average than the loop below takes out, which keeps the ring near full.
    for (uint32_t n = round % 50 == 0 ? 1100 : next(700); n > 0; --n) {
      uint32_t dropped = port_state.rx_dropped;
      uint16_t head = port_state.rx_head;
      uint16_t tail = port_state.rx_tail;
      receive(++sent);
      if (port_state.rx_dropped != dropped) {
        ++drops;
        // Any take moves the tail off 0 and only a flush brings it back, so the limit is 1023
        // except straight after a flush.
        ASSERT_GE(unread.size(), tail == 0 ? 1024u : 1023u);
      } else {
        unread.push_back(sent);
        // The head moves backwards only when a store wraps it, from 1024 to 1.
        if (port_state.rx_head < head) ++wraps;
        if (unread.size() == 1024) ++full_at_tail_zero;
      }
      ASSERT_EQ(port_state.rx_count, static_cast<int16_t>(unread.size()));
    }
    for (uint32_t n = next(600); n > 0 && !unread.empty(); --n) {
      ASSERT_EQ(rx_ready(), 1);
      ASSERT_EQ(rx_byte(), unread.front());
      unread.pop_front();
      ASSERT_EQ(port_state.rx_count, static_cast<int16_t>(unread.size()));
    }
    ASSERT_EQ(rx_ready(), unread.empty() ? 0 : 1);
  }
  EXPECT_GT(wraps, 10);
  EXPECT_GT(drops, 100);
  // One complete fill for each of the flushes in rounds 0, 50, 100 and 150.
  EXPECT_EQ(full_at_tail_zero, 4);
}

TEST_F(RingTest, FlushEmptiesRingAndCount) {
  open_com1();
  receive('a', 10);
  // Moves the tail off 0, so the flush has both positions to reset.
  rx_byte();
  rx_flush();
  EXPECT_EQ(port_state.rx_head, 0);
  EXPECT_EQ(port_state.rx_tail, 0);
  EXPECT_EQ(port_state.rx_count, 0);
  EXPECT_EQ(rx_ready(), 0);
  receive('b');
  EXPECT_EQ(rx_byte(), 'b');
  EXPECT_THAT(bus.written(com1::kThr), IsEmpty());
}

TEST_F(RingTest, FlushAfterXoffSendsXon) {
  open_com1(1);
  receive('a', 800);
  ASSERT_EQ(port_state.xoff_sent, 1);
  bus.clear_log();
  rx_flush();
  EXPECT_EQ(port_state.xoff_sent, 0);
  EXPECT_EQ(port_state.rx_count, 0);
  EXPECT_THAT(bus.written(com1::kThr), ElementsAre(kXon));
  // The ring can stop the peer again.
  receive('a', 769);
  // The second XOFF depends on the flush having cleared xoff_sent; left set, it would hold back
  // every later one.
  EXPECT_THAT(bus.written(com1::kThr), ElementsAre(kXon, kXoff));
}

// An interrupt raised while the main line is in the middle of a flush or a take waits for it to
// finish, so the byte is neither lost nor miscounted.
TEST_F(RingTest, ByteArrivingDuringFlushIsKept) {
  open_com1();
  receive('a', 10);
  bus.script(com1::kRbr, {'z'});
  // Raised at the flush's own cli, the interrupt stays pending until its sti, so 'z' lands in the
  // ring already emptied.
  bus.interrupt_after(Access::kCli, 0, 1, com1::kVector);
  rx_flush();
  EXPECT_EQ(port_state.rx_count, 1);
  EXPECT_EQ(rx_byte(), 'z');
  EXPECT_EQ(rx_ready(), 0);
}

TEST_F(RingTest, ByteArrivingDuringTakeIsCounted) {
  open_com1();
  receive('a', 5);
  bus.script(com1::kRbr, {'z'});
  bus.interrupt_after(Access::kCli, 0, 1, com1::kVector);
  EXPECT_EQ(rx_byte(), 'a');
  // Five bytes less the one taken plus 'z' is five again; a count update interrupted halfway could
  // lose one of the two changes.
  EXPECT_EQ(port_state.rx_count, 5);
  EXPECT_EQ(port_state.rx_head, 6);
}

}  // namespace
}  // namespace zed::test
