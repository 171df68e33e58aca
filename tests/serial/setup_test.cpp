// port_open and port_close at register level: addresses, line settings, the saved values and the
// order of every access; the guards for a port that is not open, a second open and an IRQ the
// driver must not take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "driver_bus.h"

namespace zed::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The record as a fresh program holds it: every byte zero but enabled (1) and carrier_watch (2).
bool holds_start_values() {
  const volatile uint8_t* bytes = reinterpret_cast<const volatile uint8_t*>(&port_state);
  const size_t enabled = offsetof(PortState, enabled);
  const size_t watch = offsetof(PortState, carrier_watch);
  for (size_t i = 0; i < sizeof(PortState); ++i) {
    if (i >= enabled && i < enabled + sizeof(uint16_t)) continue;
    if (i >= watch && i < watch + sizeof(int16_t)) continue;
    if (bytes[i] != 0) return false;
  }
  return port_state.enabled == 1 && port_state.carrier_watch == 2;
}

// The first test of this program: nothing has used the driver yet, and every static
// initialiser (the record's own among them) has run, as a program's start-up runs them.
TEST(DriverStateTest, StartsAndResetsToProgramStartValues) {
  EXPECT_TRUE(holds_start_values());
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(&port_state);
  for (size_t i = 0; i < sizeof(PortState); ++i) bytes[i] = 0xA5;
  port_state_reset();
  EXPECT_TRUE(holds_start_values());
}

// What port_open found on the bus and what it must write, per set-up.
struct OpenCase {
  const char* name;
  int16_t port, irq, data_bits, parity;
  int32_t baud;
  uint8_t mcr_found, mask_found;
  uint16_t base, vector, enable_mask;
  // LCR with DLAB, DLL, DLM, LCR; nullopt: the line is left alone.
  std::optional<std::vector<uint8_t>> line;
  uint8_t mcr_written, mask_written;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

const OpenCase kOpenCases[] = {
    {"HookCallCode2Irq0",
     2,
     0,
     8,
     0,
     1200,
     0x00,
     0xB8,
     0x2F8,
     11,
     0xFFF7,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0B,
     0xB0},
    {"Code1Irq5",
     1,
     5,
     8,
     0,
     1200,
     0x00,
     0xFF,
     0x3F8,
     13,
     0xFFDF,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0B,
     0xDF},
    {"AddressOfCom1",
     0x3F8,
     4,
     8,
     0,
     1200,
     0x00,
     0xBC,
     0x3F8,
     12,
     0xFFEF,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0B,
     0xAC},
    {"Code3DefaultIrq",
     3,
     0,
     8,
     0,
     1200,
     0x00,
     0xFF,
     0x3E8,
     12,
     0xFFEF,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0B,
     0xEF},
    {"Code4DefaultIrq",
     4,
     0,
     8,
     0,
     1200,
     0x00,
     0xFF,
     0x2E8,
     11,
     0xFFF7,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0B,
     0xF7},
    {"Baud9600SevenEven",
     1,
     0,
     7,
     2,
     9600,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x9A, 0x0C, 0x00, 0x1A}},
     0x0B,
     0xEF},
    {"Baud300",
     1,
     0,
     8,
     0,
     300,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x83, 0x80, 0x01, 0x03}},
     0x0B,
     0xEF},
    {"Baud110Truncated",
     1,
     0,
     8,
     0,
     110,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x83, 0x17, 0x04, 0x03}},
     0x0B,
     0xEF},
    {"AboveTopRate",
     1,
     0,
     8,
     0,
     230400,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x83, 0x00, 0x00, 0x03}},
     0x0B,
     0xEF},
    {"FiveBitsOddParity",
     1,
     0,
     5,
     1,
     115200,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x88, 0x01, 0x00, 0x08}},
     0x0B,
     0xEF},
    {"SixBitsMarkParity",
     1,
     0,
     6,
     5,
     2400,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0xA9, 0x30, 0x00, 0x29}},
     0x0B,
     0xEF},
    {"ParityCode10UsesLowBits",
     1,
     0,
     8,
     10,
     1200,
     0x00,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x93, 0x60, 0x00, 0x13}},
     0x0B,
     0xEF},
    {"RateZeroLeavesLine", 1, 0, 8, 0, 0, 0x00, 0xFF, 0x3F8, 12, 0xFFEF, std::nullopt, 0x0B, 0xEF},
    {"McrOtherBitsKeptLoopbackCleared",
     1,
     0,
     8,
     0,
     1200,
     0x14,
     0xFF,
     0x3F8,
     12,
     0xFFEF,
     {{0x83, 0x60, 0x00, 0x03}},
     0x0F,
     0xEF},
};

class OpenTest : public DriverTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, ProgramsAndRestoresTheUart) {
  const OpenCase& c = GetParam();
  const uint16_t lcr = c.base + 3, mcr = c.base + 4, ier = c.base + 1;
  bus.set(lcr, 0x1B);
  bus.set(c.base + 0, 0x5A);  // DLL, RBR
  bus.set(c.base + 1, 0x00);  // DLM, IER: 0x00 for both
  bus.set(mcr, c.mcr_found);
  bus.set(kPicMask, c.mask_found);

  port_open(c.port, c.irq, c.data_bits, c.parity, c.baud, 0);

  EXPECT_EQ(port_state.base_port, c.base);
  EXPECT_EQ(port_state.irq_vector, c.vector);
  EXPECT_EQ(port_state.pic_enable_mask, c.enable_mask);
  EXPECT_EQ(port_state.msr_port, c.base + 6);
  EXPECT_EQ(host::routine_at(bus.vector(c.vector)), &rx_interrupt);

  std::vector<uint8_t> line_writes;
  for (const Access& a : bus.log())
    if (a.kind == Access::kOut && (a.port == lcr || a.port == c.base || a.port == ier))
      line_writes.push_back(static_cast<uint8_t>(a.value));
  std::vector<uint8_t> want = c.line.value_or(std::vector<uint8_t>{});
  want.push_back(0x01);  // IER: received data only
  EXPECT_THAT(line_writes, ElementsAreArray(want));
  if (!c.line) {
    EXPECT_FALSE(bus.touched(lcr));
  }
  EXPECT_THAT(bus.written(mcr), ElementsAre(c.mcr_written));
  EXPECT_THAT(bus.written(kPicMask), ElementsAre(c.mask_written));
  EXPECT_THAT(bus.written(kPicCommand), ElementsAre(0x20));
  EXPECT_EQ(port_state.saved_mcr, c.mcr_found);

  bus.clear_log();
  port_close();
  EXPECT_EQ(bus.vector(c.vector), RecordingBus::default_vector(c.vector));
  EXPECT_THAT(bus.written(kPicMask), ElementsAre(c.mask_found));
  EXPECT_THAT(bus.written(mcr), ElementsAre(c.mcr_found));
  if (c.line) {
    EXPECT_THAT(bus.written(lcr), ElementsAre(0x80, 0x1B));
    EXPECT_THAT(bus.written(c.base), ElementsAre(0x5A));
    EXPECT_THAT(bus.written(ier), ElementsAre(0x00, 0x00));  // IER, then DLM
  } else {
    EXPECT_FALSE(bus.touched(lcr));
    EXPECT_FALSE(bus.touched(c.base));
    EXPECT_THAT(bus.written(ier), ElementsAre(0x00));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook utility's call, every access in order, and the close that follows.
TEST_F(DriverTest, OpenAndCloseAccessTheUartInOrder) {
  bus.set(0x2FB, 0x1B);
  bus.set(0x2F8, 0x0C);
  bus.set(0x2F9, 0x00);
  bus.set(0x2FC, 0x03);
  bus.set(kPicMask, 0xB8);
  bus.set(0x2FA, 0xC1);
  bus.set(0x2FD, 0x60);
  bus.set(0x2FE, 0xB0);

  port_open(2, 0, 8, 0, 1200, 0);
  EXPECT_THAT(bus.log(),
              ElementsAre(In(0x2FB, 0x1B), Out(0x2FB, 0x83), In(0x2F8, 0x0C), In(0x2F9, 0x00),
                          Out(0x2F8, 0x60), Out(0x2F9, 0x00), Out(0x2FB, 0x03), GetVector(11),
                          SetVector(11), In(0x2FC, 0x03), In(0x2FC, 0x03), Out(0x2FC, 0x0B),
                          In(kPicMask, 0xB8), In(kPicMask, 0xB8), Out(kPicMask, 0xB0),
                          In(0x2F9, 0x00), Out(0x2F9, 0x01), Out(kPicCommand, 0x20),
                          In(0x2F8, 0x0C), In(0x2FA, 0xC1), In(0x2FD, 0x60), In(0x2FE, 0xB0)));

  bus.clear_log();
  port_close();
  // The mask read afresh under CLI: IRQ 3's bit goes back as found, the others stay as they are.
  EXPECT_THAT(bus.log(),
              ElementsAre(SetVector(11), Cli(), In(kPicMask, 0xB8), Out(kPicMask, 0xB8), Sti(),
                          Out(0x2F9, 0x00), Out(0x2FC, 0x03), In(0x2FD, 0x60), Out(0x2FB, 0x80),
                          Out(0x2F8, 0x0C), Out(0x2F9, 0x00), Out(0x2FB, 0x1B)));
  EXPECT_EQ(bus.vector(11), RecordingBus::default_vector(11));
}

// Another program changes the 8259's mask while ZED runs: the close gives back only IRQ 4's
// bit as found, and every other as it is then.
TEST_F(DriverTest, CloseGivesTheMaskBackBitByBit) {
  const struct {
    const char* what;
    uint8_t found, meanwhile, want;
  } cases[] = {
      {"IRQ 5 unmasked meanwhile stays unmasked", 0xFF, 0xCF, 0xDF},
      {"IRQ 3 masked meanwhile stays masked", 0xA7, 0xAF, 0xAF},
      {"IRQ 4 found unmasked stays unmasked", 0x00, 0x20, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_state_reset();
    bus.set(kPicMask, c.found);
    port_open(1, 0, 8, 0, 1200, 0);
    EXPECT_EQ(bus.written(kPicMask).back(), c.found & 0xEF);
    bus.set(kPicMask, c.meanwhile);
    bus.clear_log();
    port_close();
    EXPECT_THAT(bus.written(kPicMask), ElementsAre(c.want));
  }
}

// A command cut short by a key reaches close while its last bytes are still shifting out:
// the old divisor goes back only once the transmitter is empty.
TEST_F(DriverTest, CloseLetsTheTransmitterEmptyBeforeTheDivisorGoesBack) {
  open_com1();
  bus.script(com1::kLsr, {kThre, 0x00, kThre});
  port_close();
  // Registers the open found unscripted read 0xFF, and go back as such.
  EXPECT_THAT(bus.log(),
              ElementsAre(SetVector(com1::kVector), Cli(), In(kPicMask, 0xFF), Out(kPicMask, 0xFF),
                          Sti(), Out(com1::kIer, 0xFF), Out(com1::kMcr, 0x00),
                          In(com1::kLsr, kThre), In(com1::kLsr, 0x00), In(com1::kLsr, kThre),
                          In(com1::kLsr, kIdleLsr), Out(com1::kLcr, 0x80), Out(com1::kRbr, 0xFF),
                          Out(com1::kIer, 0xFF), Out(com1::kLcr, 0xFF)));
}

// The one read the hook utility adds after the open: the LCR gives back the 03 the open wrote
// where a UART sits, anything else (an empty bus's FF) where none does.
TEST_F(DriverTest, TheLcrReadBackTellsWhetherAUartAnswers) {
  EXPECT_EQ(uart_answers(), 0) << "no port opened";
  open_com1();
  for (uint8_t lcr : {0x03, 0xFF, 0x83, 0x00}) {
    bus.set(com1::kLcr, lcr);
    EXPECT_EQ(uart_answers(), lcr == 0x03 ? 1 : 0) << int{lcr};
  }
  EXPECT_EQ(bus.reads(com1::kLcr), 4);
  port_release();
  // A port left at the rate it had wrote nothing to compare with.
  port_open(1, 0, 8, 0, 0, 0);
  bus.clear_log();
  EXPECT_EQ(uart_answers(), 1);
  EXPECT_FALSE(bus.touched(com1::kLcr));
  port_close();
}

// Where no UART answers, or a wait never ends, the close's write-backs come without its wait
// for the transmitter, and without reading any UART register (the 8259's mask is read for its
// bit-by-bit write-back).
TEST_F(DriverTest, ReleaseWritesBackWithoutWaitingForTheTransmitter) {
  open_com1();
  bus.set(com1::kLsr, 0x00);  // never TEMT
  port_release();
  EXPECT_THAT(
      bus.log(),
      ElementsAre(SetVector(com1::kVector), Cli(), In(kPicMask, 0xFF), Out(kPicMask, 0xFF), Sti(),
                  Out(com1::kIer, 0xFF), Out(com1::kMcr, 0x00), Out(com1::kLcr, 0x80),
                  Out(com1::kRbr, 0xFF), Out(com1::kIer, 0xFF), Out(com1::kLcr, 0xFF)));
  bus.clear_log();
  port_release();
  port_close();
  EXPECT_THAT(bus.log(), IsEmpty()) << "closed once is closed";
}

TEST_F(DriverTest, PortZeroOnlyDisables) {
  port_state.xon_xoff = 1;
  port_open(0, 4, 8, 0, 1200, 2);
  EXPECT_EQ(port_state.enabled, 0);
  EXPECT_EQ(port_state.xon_xoff, 1);
  EXPECT_EQ(port_state.cts_flow, 0);
  EXPECT_THAT(bus.log(), IsEmpty());
}

TEST_F(DriverTest, HandshakeKindsSetFlagsThatStaySet) {
  struct {
    int16_t kind;
    uint16_t xon_xoff, cts_flow;
  } const cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {-1, 1, 1}};
  for (const auto& c : cases) {
    port_state_reset();
    port_open(1, 0, 8, 0, 1200, c.kind);
    port_close();
    port_open(1, 0, 8, 0, 1200, 0);  // kind 0 clears nothing
    port_close();
    EXPECT_EQ(port_state.xon_xoff, c.xon_xoff) << "kind " << c.kind;
    EXPECT_EQ(port_state.cts_flow, c.cts_flow) << "kind " << c.kind;
  }
}

TEST_F(DriverTest, CloseWithoutOpenPortTouchesNothing) {
  port_close();
  port_open(0, 0, 8, 0, 1200, 0);
  port_close();
  EXPECT_THAT(bus.log(), IsEmpty());
}

TEST_F(DriverTest, SecondCloseTouchesNothing) {
  open_com1();
  port_close();
  bus.clear_log();
  port_close();
  EXPECT_THAT(bus.log(), IsEmpty());
}

TEST_F(DriverTest, SecondOpenClosesTheFirst) {
  bus.set(com1::kMcr, 0x01);
  bus.set(0x2FC, 0x02);
  bus.set(kPicMask, 0xFF);
  port_open(1, 0, 8, 0, 1200, 0);
  bus.clear_log();

  port_open(2, 0, 8, 0, 1200, 0);
  // COM1 is handed back first: its vector, the controller mask, IER, MCR and line.
  std::vector<Access> log = bus.port_log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_THAT(std::vector<Access>(log.begin(), log.begin() + 5),
              ElementsAre(SetVector(12), In(kPicMask, 0xFF), Out(kPicMask, 0xFF),
                          Out(com1::kIer, 0xFF), Out(com1::kMcr, 0x01)));
  EXPECT_EQ(bus.vector(12), RecordingBus::default_vector(12));
  // The second open saved the mask as COM1 left it, so closing COM2 leaves the 8259 as found.
  port_close();
  EXPECT_EQ(bus.vector(11), RecordingBus::default_vector(11));
  EXPECT_EQ(bus.written(kPicMask).back(), 0xFF);
  EXPECT_EQ(bus.written(0x2FC).back(), 0x02);
}

// IRQs the driver does not take: no vector, no 8259 access, no receive interrupt enabled;
// the line and DTR are still set up, and close writes back only those.
TEST_F(DriverTest, UnusableIrqLeavesTheInterruptPathAlone) {
  struct {
    int16_t port, irq;
  } const cases[] = {{0x3F8, 0}, {0x3F8, 8}, {0x3F8, 15}, {0x3F8, -1}, {1, 9}, {2, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " irq " << c.irq);
    port_state_reset();
    bus.clear_log();
    bus.set(com1::kMcr, 0x00);
    bus.set(0x2FC, 0x00);
    port_open(c.port, c.irq, 8, 0, 1200, 0);
    port_close();
    uint16_t base = port_state.base_port;
    for (const Access& a : bus.log()) {
      EXPECT_NE(a.kind, Access::kGetVector);
      EXPECT_NE(a.kind, Access::kSetVector);
    }
    EXPECT_FALSE(bus.touched(kPicCommand));
    EXPECT_FALSE(bus.touched(kPicMask));
    EXPECT_EQ(bus.written(base + 1), (std::vector<uint8_t>{0x00, 0xFF}));  // DLM only
    EXPECT_EQ(bus.written(base + 4), (std::vector<uint8_t>{0x0B, 0x00}));
    EXPECT_EQ(port_state.vector_hooked, 0);
  }
}

// A later open without a rate leaves the line alone at close as well, even though an earlier
// open set one.
TEST_F(DriverTest, RateZeroAfterAnEarlierRateLeavesTheLineAtClose) {
  open_com1();
  port_close();
  bus.clear_log();
  port_open(1, 0, 8, 0, 0, 0);
  port_close();
  EXPECT_FALSE(bus.touched(com1::kLcr));
  EXPECT_EQ(port_state.baud, 1200);
}

}  // namespace
}  // namespace zed::test
