// The simulated PC's system board: the empty bus, the vector table, the 8259 (mask, priority,
// edges, EOI) and when interrupts get in: between port accesses, never nested, held off by the
// main line's critical section.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/portio.h"
#include "platform/sim/board.h"
#include "platform/sim/pic8259.h"

namespace {

using zed::FarAddress;
using zed::host::Nanos;
using zed::host::VirtualClock;
using zed::sim::Board;
using zed::sim::BusDevice;
using zed::sim::Pic8259;
namespace i8259 = zed::sim::i8259;

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;

// A card with a request line the test drives and one register at its port.
class Card final : public BusDevice {
 public:
  Card(uint16_t port, int irq) : port_(port), irq_(irq) {}
  bool decodes(uint16_t port) const override { return port == port_; }
  uint8_t read(uint16_t) override { return value; }
  void write(uint16_t, uint8_t v) override { value = v; }
  bool irq_asserted() const override { return request_; }
  int irq() const override { return irq_; }

  // As a card's own line moves: the board hears of it.
  void request(bool up) {
    request_ = up;
    notify_bus();
  }

  uint8_t value = 0x5A;

 private:
  uint16_t port_;
  int irq_;
  bool request_ = false;
};

// What the handlers saw, in order: "v11" entering vector 11, "/" leaving it.
struct Log {
  Board* board = nullptr;
  std::string text;
  bool send_eoi = true;
  Card* raise_inside = nullptr;  // a card whose line the first handler raises
};
Log g_log;

void handle(int vector) {
  // Two appends: "v" + to_string(...) trips GCC 12's false -Wrestrict in a Release build.
  g_log.text += 'v';
  g_log.text += std::to_string(vector);
  if (g_log.raise_inside) {
    g_log.raise_inside->request(true);
    g_log.raise_inside = nullptr;
    zed::port_in(0x300);  // an access inside the handler: nothing may come in here
  }
  if (g_log.send_eoi) zed::port_out(kPicCommand, i8259::EOI);
  g_log.text += "/";
}
void on_irq3() {
  handle(11);
}
void on_irq4() {
  handle(12);
}

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() : board(clock), com2(0x2F8, 3), com1(0x3F8, 4) {
    board.plug(com2);
    board.plug(com1);
    zed::host::install_machine(&board);
    g_log = Log{};
    g_log.board = &board;
    board.set_vector(11, zed::interrupt_entry(on_irq3));
    board.set_vector(12, zed::interrupt_entry(on_irq4));
  }
  ~BoardTest() override { zed::host::install_machine(nullptr); }

  void unmask(uint8_t irqs) { board.out(kPicMask, static_cast<uint8_t>(~irqs)); }

  VirtualClock clock;
  Board board;
  Card com2;
  Card com1;
};

TEST_F(BoardTest, EmptyBusReadsFFAndEveryAccessTakesOneCycle) {
  const uint16_t ports[] = {0x000, 0x2E8, 0x2FE, 0x300, 0x3E8, 0x3F9, 0xFFFF};
  for (uint16_t port : ports) {
    Nanos before = clock.now();
    EXPECT_EQ(board.in(port), 0xFF) << std::hex << port;
    board.out(port, 0x00);
    EXPECT_EQ(board.in(port), 0xFF) << std::hex << port;
    EXPECT_EQ(clock.now() - before, 3 * Board::kAccessTime);
  }
  EXPECT_EQ(board.in(0x2F8), 0x5A);
  board.out(0x3F8, 0x11);
  EXPECT_EQ(com1.value, 0x11);
  EXPECT_EQ(com2.value, 0x5A);
}

TEST_F(BoardTest, FreshVectorsHoldDistinctDefaultsAndKeepWhatIsSet) {
  Board fresh(clock);
  for (int n = 0; n < Board::kVectors; ++n) {
    FarAddress a = fresh.get_vector(static_cast<uint8_t>(n));
    EXPECT_TRUE(a == Board::default_vector(static_cast<uint8_t>(n)));
    EXPECT_EQ(zed::host::routine_at(a), nullptr);
    if (n > 0) {
      EXPECT_FALSE(a == fresh.get_vector(static_cast<uint8_t>(n - 1)));
    }
  }
  fresh.set_vector(0x0B, FarAddress{0x1234, 0x5678});
  EXPECT_TRUE(fresh.get_vector(0x0B) == (FarAddress{0x1234, 0x5678}));
}

TEST_F(BoardTest, MaskedLineWaitsAndUnmaskedLineArrivesOnVectorEightPlusIrq) {
  EXPECT_EQ(board.in(kPicMask), 0xFF);  // all masked on a fresh controller
  com2.request(true);
  board.in(0x300);
  board.in(0x300);
  EXPECT_EQ(g_log.text, "");
  EXPECT_EQ(board.pic().irr(), 0x08);
  unmask(0x08);
  EXPECT_EQ(g_log.text, "");  // not inside the access that unmasked it
  board.in(0x300);
  EXPECT_EQ(g_log.text, "v11/");
  // Edge-triggered: the line still up is no new request.
  board.in(0x300);
  board.service();
  EXPECT_EQ(g_log.text, "v11/");
  com2.request(false);
  board.service();
  com2.request(true);
  board.service();
  EXPECT_EQ(g_log.text, "v11/v11/");
  EXPECT_EQ(board.unexpected_interrupts(), 0u);
}

TEST_F(BoardTest, LowerIrqWinsAndEachWaitsForTheOneBefore) {
  unmask(0x18);
  board.interrupts_off();
  com1.request(true);
  com2.request(true);
  board.in(0x300);
  board.in(0x300);
  EXPECT_EQ(g_log.text, "");  // held by the critical section
  board.interrupts_on();
  EXPECT_EQ(g_log.text, "v11/v12/");
}

TEST_F(BoardTest, NoEoiHoldsThatLevelAndBelowUntilEoi) {
  unmask(0x18);
  g_log.send_eoi = false;
  com1.request(true);  // IRQ 4
  board.service();
  EXPECT_EQ(g_log.text, "v12/");
  EXPECT_EQ(board.pic().isr(), 0x10);
  com1.request(false);
  board.service();
  com1.request(true);
  board.service();
  EXPECT_EQ(g_log.text, "v12/");  // IRQ 4 again waits for its EOI
  com2.request(true);             // IRQ 3 outranks the level in service (and is not nested)
  board.service();
  EXPECT_EQ(g_log.text, "v12/v11/");
  g_log.send_eoi = true;
  board.out(kPicCommand, i8259::EOI);  // ends IRQ 3, the highest in service
  board.out(kPicCommand, i8259::EOI);  // then IRQ 4, whose second request now gets in
  board.in(0x300);
  EXPECT_EQ(g_log.text, "v12/v11/v12/");
  EXPECT_EQ(board.pic().isr(), 0x00);
}

TEST_F(BoardTest, InterruptRaisedInsideAHandlerWaitsForItsEnd) {
  unmask(0x18);
  g_log.raise_inside = &com2;
  com1.request(true);
  board.in(0x300);
  EXPECT_EQ(g_log.text, "v12/v11/");
  EXPECT_FALSE(board.in_handler());
}

TEST_F(BoardTest, UnhookedVectorCountsAsUnexpectedAndIsAcknowledged) {
  board.set_vector(11, Board::default_vector(11));
  unmask(0x08);
  com2.request(true);
  board.in(0x300);
  EXPECT_EQ(board.unexpected_interrupts(), 1u);
  EXPECT_EQ(board.last_unexpected_vector(), 11);
  EXPECT_EQ(board.pic().isr(), 0x00);
  EXPECT_EQ(g_log.text, "");
}

TEST_F(BoardTest, SharedLineIsUpWhileEitherCardDrivesIt) {
  Card com3(0x3E8, 4);
  board.plug(com3);
  unmask(0x10);
  com1.request(true);
  board.service();
  com3.request(true);
  com1.request(false);
  board.service();
  EXPECT_EQ(g_log.text, "v12/");  // the line never fell: no second edge
  com3.request(false);
  board.service();
  com1.request(true);
  board.service();
  EXPECT_EQ(g_log.text, "v12/v12/");
}

// The controller on its own: which request gets in for a given mask and in-service level.
struct PriorityCase {
  const char* name;
  uint8_t requests;
  uint8_t imr;
  int in_service;  // -1: none
  int pending;
};

void PrintTo(const PriorityCase& c, std::ostream* os) {
  *os << c.name;
}

class PicPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(PicPriorityTest, PicksHighestUnmaskedAboveInService) {
  const PriorityCase& c = GetParam();
  Pic8259 pic;
  if (c.in_service >= 0) {
    pic.write(i8259::DATA, 0x00);
    pic.set_line(c.in_service, true);
    pic.acknowledge(c.in_service);
  }
  pic.write(i8259::DATA, c.imr);
  for (int n = 0; n < 8; ++n) {
    if (c.requests & (1 << n)) pic.set_line(n, true);
  }
  EXPECT_EQ(pic.pending(), c.pending);
}

const PriorityCase kPriorityCases[] = {
    {"nothing", 0x00, 0x00, -1, -1},
    {"one", 0x10, 0x00, -1, 4},
    {"lowest_number_first", 0x18, 0x00, -1, 3},
    {"masked_skipped", 0x18, 0x08, -1, 4},
    {"all_masked", 0xFF, 0xFF, -1, -1},
    {"higher_in_service_blocks", 0x10, 0x00, 3, -1},
    {"same_in_service_blocks", 0x08, 0x00, 3, -1},
    {"lower_in_service_lets_higher_in", 0x08, 0x00, 4, 3},
    {"timer_beats_all", 0xFF, 0x00, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, PicPriorityTest, ::testing::ValuesIn(kPriorityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PicTest, RegistersReadAndInitialisationMovesTheVectors) {
  Pic8259 pic;
  pic.write(i8259::DATA, 0xE7);
  EXPECT_EQ(pic.read(i8259::DATA), 0xE7);
  pic.set_line(3, true);
  pic.acknowledge(3);
  pic.set_line(3, false);
  pic.set_line(3, true);
  pic.write(i8259::COMMAND, i8259::OCW3 | i8259::OCW3_RR);
  EXPECT_EQ(pic.read(i8259::COMMAND), 0x08);  // IRR
  pic.write(i8259::COMMAND, i8259::OCW3 | i8259::OCW3_RR | i8259::OCW3_RIS);
  EXPECT_EQ(pic.read(i8259::COMMAND), 0x08);  // ISR
  pic.write(i8259::COMMAND, i8259::OCW2_EOI | i8259::OCW2_SL | 3);
  EXPECT_EQ(pic.isr(), 0x00);

  // ICW1 (ICW4 needed, single), ICW2 = 0x50, ICW4; then OCW1 is the mask again.
  pic.write(i8259::COMMAND, i8259::ICW1 | i8259::ICW1_SNGL | i8259::ICW1_IC4);
  EXPECT_EQ(pic.imr(), 0x00);
  pic.write(i8259::DATA, 0x50);
  pic.write(i8259::DATA, 0x01);
  pic.write(i8259::DATA, 0xFB);
  EXPECT_EQ(pic.imr(), 0xFB);
  pic.set_line(2, false);
  pic.set_line(2, true);
  EXPECT_EQ(pic.acknowledge(2), 0x52);
}

}  // namespace
