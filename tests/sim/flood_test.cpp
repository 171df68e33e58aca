// A flood into the driver on virtual time: a modem sending back to back at 115,200 baud into a
// host that reads slower than the line. With XON/XOFF every byte arrives once and in order and
// the modem stops within a character of each XOFF; without it the ring refuses what does not
// fit, counts it, and never spoils a byte not yet read.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/line/line_frame.h"
#include "platform/sim/board.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart8250.h"
#include "serial/port.h"

namespace {

using zed::host::kNever;
using zed::host::Nanos;
using zed::sim::Modem;

constexpr zed::line::LineFrame k115200_8N1{1, 0x03};
constexpr int16_t kCom2 = 2;
constexpr int16_t kNoHandshake = 0;
constexpr int16_t kXonXoff = 1;
// One byte taken every 100 us: 10,000 bytes a second against the line's 11,520.
constexpr Nanos kReadEvery = 100000;

class FloodTest : public ::testing::Test {
 public:
  FloodTest()
      : board(clock),
        modem(k115200_8N1),
        uart(clock, 0x2F8, 3, modem, zed::sim::Uart8250::Setup{0x03, 12, 0, 0}) {
    modem.start_call(0);  // DCD up: rx_ready reports the ring in every carrier-watch mode
    board.plug(uart);
    zed::host::install_machine(&board);
    zed::port_state_reset();
  }
  ~FloodTest() override {
    zed::port_close();
    zed::host::install_machine(nullptr);
  }

  // The host's loop: wait a while, take a byte if one is there.
  void read_until(bool (*done)(const FloodTest&)) {
    Nanos next_read = clock.now();
    while (!done(*this)) {
      next_read += kReadEvery;
      board.run_until(next_read);
      if (zed::rx_ready()) got.push_back(static_cast<uint8_t>(zed::rx_byte()));
    }
  }

  zed::host::VirtualClock clock;
  zed::sim::Board board;
  Modem modem;
  zed::sim::Uart8250 uart;
  std::vector<uint8_t> got;
};

TEST_F(FloodTest, XonXoffLosesNothingAndTheModemStopsWithinACharacter) {
  constexpr uint32_t kBytes = 1000000;
  zed::port_open(kCom2, 0, 8, 0, 115200, kXonXoff);
  modem.start_bulk(kBytes, clock.now());
  got.reserve(kBytes);
  read_until([](const FloodTest& t) { return t.got.size() >= kBytes; });

  ASSERT_EQ(got.size(), kBytes);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < kBytes; ++i) wrong += got[i] != Modem::bulk_byte(i);
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(zed::rx_ready());
  EXPECT_EQ(zed::port_state.rx_dropped, 0u);
  EXPECT_EQ(zed::port_state.rx_count, 0);
  EXPECT_EQ(uart.overruns(), 0u);
  EXPECT_EQ(board.unexpected_interrupts(), 0u);

  const Nanos character = zed::line::character_time(k115200_8N1);
  ASSERT_GT(modem.pauses().size(), 100u);
  for (const zed::sim::FlowPause& p : modem.pauses()) {
    ASSERT_LE(p.last_end, p.xoff_at + character);
    ASSERT_NE(p.xon_at, kNever);
  }
  // Nothing but XOFF and XON came back, one of each per pause.
  std::string flow;
  for (size_t i = 0; i < modem.pauses().size(); ++i) flow += "\x13\x11";
  EXPECT_EQ(modem.received(), flow);
}

TEST_F(FloodTest, WithoutFlowControlDropsAreCountedAndUnreadBytesKept) {
  constexpr uint32_t kBytes = 100000;
  zed::port_open(kCom2, 0, 8, 0, 115200, kNoHandshake);
  modem.start_bulk(kBytes, clock.now());
  read_until([](const FloodTest& t) {
    return t.modem.bulk_left() == 0 && t.modem.next_arrival() == kNever &&
           zed::port_state.rx_head == zed::port_state.rx_tail;
  });

  // What was read is what was sent with gaps: each byte the next one with its value after
  // the one before, and the gaps add up to exactly the bytes refused or overrun.
  uint64_t skipped = 0;
  uint32_t index = 0;
  for (uint8_t b : got) {
    uint32_t gap = 0;
    while (Modem::bulk_byte(index) != b) {
      ++index;
      ASSERT_LT(++gap, 254u) << "byte out of order after " << index;
    }
    skipped += gap;
    ++index;
  }
  const uint64_t lost = zed::port_state.rx_dropped + uart.overruns();
  EXPECT_GT(zed::port_state.rx_dropped, 0u);
  EXPECT_EQ(got.size() + lost, kBytes);
  EXPECT_EQ(skipped + (kBytes - index), lost);
  EXPECT_EQ(zed::port_state.rx_count, 0);
  EXPECT_EQ(board.unexpected_interrupts(), 0u);
  EXPECT_TRUE(modem.pauses().empty());
}

}  // namespace
