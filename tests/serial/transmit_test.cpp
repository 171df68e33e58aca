// Sending: tx_byte's CTS, XOFF and transmitter waits, the carrier-watch modes, tx_text, and the
// handler's XOFF meeting a byte in the transmitter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "driver_bus.h"

namespace zed::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

// One tx_byte('A') through its waits. The MSR answers from a script, then a fixed value.
struct WaitCase {
  const char* name;
  int16_t mode;
  bool cts_flow, paused;
  std::vector<uint8_t> msr_script;
  uint8_t msr;
  std::vector<uint8_t> lsr_script;
  int xon_after_msr_reads;  // 0: no XON arrives
  int16_t want_result;
  bool want_sent;
  int want_msr_reads;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> times(int n, uint8_t value) {
  return std::vector<uint8_t>(n, value);
}

const WaitCase kWaitCases[] = {
    {"NoWaitSendsWithoutCarrier", 1, false, false, {}, 0x00, {}, 0, 1, true, 0},
    {"CtsHighSendsWithoutCarrier", 2, true, false, {}, kCts, {}, 0, 1, true, 1},
    {"CtsLowMode0WaitsForIt", 0, true, false, times(200, 0x00), kCts, {}, 0, 1, true, 201},
    {"CtsLowCarrierUpWaits", 1, true, false, times(10, kDcd), kCts | kDcd, {}, 0, 1, true, 11},
    {"CtsLowCarrierDownGivesUp", 1, true, false, {}, 0x00, {}, 0, 0, false, 2},
    {"PausedMode0WaitsForXon", 0, false, true, {}, 0x00, {}, 5, 1, true, 5},
    {"PausedCarrierUpWaitsForXon", 2, false, true, {}, kDcd, {}, 5, 1, true, 5},
    {"PausedCarrierDownGivesUp", 1, false, true, {}, 0x00, {}, 0, 0, false, 1},
    {"ThreClearMode0Waits", 0, false, false, {}, 0x00, {0, 0, 0}, 0, 1, true, 3},
    {"ThreClearCarrierUpWaits", 1, false, false, {}, kDcd, {0, 0}, 0, 1, true, 2},
    {"ThreClearCarrierDownGivesUp", 2, false, false, {}, 0x00, {0, 0}, 0, 0, false, 1},
};

class WaitTest : public DriverTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTest, WaitsOrGivesUp) {
  const WaitCase& c = GetParam();
  open_com1(1);
  set_carrier_watch(c.mode);
  port_state.cts_flow = c.cts_flow;
  port_state.tx_paused = c.paused;
  bus.set(com1::kMsr, c.msr);
  bus.script(com1::kMsr, c.msr_script);
  bus.script(com1::kLsr, c.lsr_script);
  if (c.xon_after_msr_reads) {
    bus.script(com1::kRbr, {kXon});
    bus.interrupt_after(Access::kIn, com1::kMsr, c.xon_after_msr_reads, com1::kVector);
  }

  EXPECT_EQ(tx_byte('A'), c.want_result);
  EXPECT_EQ(bus.written(com1::kThr), c.want_sent ? bytes_of("A") : bytes_of(""));
  EXPECT_EQ(bus.reads(com1::kMsr), c.want_msr_reads);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the carrier down: a tx_byte that must wait for THRE, rx_ready with a byte waiting, and
// tx_text, per carrier-watch mode.
struct ModeCase {
  int16_t mode;
  int16_t want_tx;
  int16_t want_ready;
  int want_ready_notifies;
  std::string want_text_sent;
  int want_text_notifies;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << "mode " << c.mode;
}

const ModeCase kModeCases[] = {
    {0, 1, 1, 0, "ABC", 0}, {1, 0, 1, 0, "ABC", 0},  {2, 0, 0, 2, "A", 1},
    {5, 0, 1, 0, "ABC", 0}, {-1, 0, 1, 0, "ABC", 0},
};

class ModeTest : public DriverTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, CarrierDown) {
  const ModeCase& c = GetParam();
  open_com1();
  set_carrier_watch(c.mode);
  bus.set(com1::kMsr, kCts);

  // THRE clear on the first pass: the carrier is read, and the mode decides.
  bus.script(com1::kLsr, {0});
  EXPECT_EQ(tx_byte('A'), c.want_tx);
  EXPECT_EQ(bus.written(com1::kThr), c.want_tx ? bytes_of("A") : bytes_of(""));
  EXPECT_EQ(bus.reads(com1::kMsr), 1);

  receive('x');
  EXPECT_EQ(rx_ready(), c.want_ready);
  EXPECT_EQ(rx_ready(), c.want_ready);
  EXPECT_EQ(notify_calls, c.want_ready_notifies);

  notify_calls = 0;
  bus.clear_log();
  tx_text(text_of("ABC"));
  EXPECT_EQ(bus.written(com1::kThr), bytes_of(c.want_text_sent));
  EXPECT_EQ(notify_calls, c.want_text_notifies);

  // A byte that needs no wait goes out whatever the carrier.
  bus.clear_log();
  EXPECT_EQ(tx_byte('B'), 1);
  EXPECT_EQ(bus.written(com1::kThr), bytes_of("B"));
  EXPECT_EQ(bus.reads(com1::kMsr), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::ValuesIn(kModeCases), [](const auto& info) {
  return "Mode" + std::string(info.param.mode < 0 ? "Minus" : "") +
         std::to_string(info.param.mode < 0 ? -info.param.mode : info.param.mode);
});

struct TextCase {
  const char* name;
  int16_t mode;
  std::string text;
  std::vector<uint8_t> lsr_script;
  std::vector<uint8_t> msr_script;
  uint8_t msr;
  std::string want_sent;
  int want_notifies;
  int want_msr_reads;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

const TextCase kTextCases[] = {
    {"EmptySendsNothing", 2, "", {}, {}, 0x00, "", 0, 0},
    {"Mode2StopsAfterByteThatLostCarrier", 2, "ABCDE", {}, {kDcd, kDcd, 0x00}, kDcd, "ABC", 1, 3},
    {"Mode2StopsAtGivenUpByte", 2, "ABC", {0x00}, {}, 0x00, "", 1, 1},
    {"Mode1DropsGivenUpByte", 1, "ABC", {0x00}, {}, 0x00, "BC", 0, 3},
    {"Mode0SendsAllWithoutCarrier", 0, "ABC", {}, {}, 0x00, "ABC", 0, 3},
    {"Mode2CarrierUpSendsAll", 2, "ABC", {}, {}, kDcd, "ABC", 0, 3},
};

class TextTest : public DriverTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, SendsUntilTheModeSaysStop) {
  const TextCase& c = GetParam();
  open_com1();
  set_carrier_watch(c.mode);
  bus.set(com1::kMsr, c.msr);
  bus.script(com1::kMsr, c.msr_script);
  bus.script(com1::kLsr, c.lsr_script);

  tx_text(Text{c.text.data(), static_cast<uint16_t>(c.text.size())});
  EXPECT_EQ(bus.written(com1::kThr), bytes_of(c.want_sent));
  EXPECT_EQ(notify_calls, c.want_notifies);
  EXPECT_EQ(bus.reads(com1::kMsr), c.want_msr_reads);
  if (c.text.empty()) {
    EXPECT_THAT(bus.log(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler's XOFF is due just as tx_byte has seen THRE: it must wait until tx_byte's byte is
// in the THR, and then wait for THRE itself, rather than land between the test and the write.
TEST_F(DriverTest, XoffNeverLandsBetweenThreTestAndWrite) {
  open_com1(1);
  port_state.rx_head = 768;
  port_state.rx_count = 768;
  bus.script(com1::kRbr, {'x'});
  bus.interrupt_after(Access::kIn, com1::kLsr, 1, com1::kVector);

  EXPECT_EQ(tx_byte('A'), 1);
  EXPECT_THAT(bus.log(),
              ElementsAre(Cli(), In(com1::kLsr, kIdleLsr), Out(com1::kThr, 'A'), Sti(),
                          Interrupt(com1::kVector), Out(kPicCommand, 0x20), In(com1::kRbr, 'x'),
                          In(com1::kLsr, kIdleLsr), Out(com1::kThr, kXoff)));
}

// The XON that rx_byte sends goes through tx_byte's waits, and the byte is taken after it.
TEST_F(DriverTest, XonWaitsForTheTransmitterBeforeTheByteIsTaken) {
  open_com1(1);
  receive('a', 769);
  ASSERT_EQ(port_state.xoff_sent, 1);
  for (int i = 0; i < 513; ++i) rx_byte();
  bus.clear_log();
  bus.script(com1::kLsr, {0, 0});
  EXPECT_EQ(rx_byte(), 'a');
  EXPECT_THAT(bus.port_log(), ElementsAre(In(com1::kLsr, 0), In(com1::kMsr, kDcd | kCts),
                                          In(com1::kLsr, 0), In(com1::kMsr, kDcd | kCts),
                                          In(com1::kLsr, kIdleLsr), Out(com1::kThr, kXon)));
  EXPECT_EQ(port_state.rx_count, 255);
  EXPECT_EQ(port_state.xoff_sent, 0);
}

}  // namespace
}  // namespace zed::test
