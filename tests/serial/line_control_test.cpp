// DTR and the MCR value port_close writes back, the carrier test, the driver's identification,
// and what the operations do on a disabled driver or before any port is open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver_bus.h"

namespace zed::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct DtrCase {
  const char* name;
  uint8_t mcr_found;
  std::vector<int16_t> calls;
  std::vector<uint8_t> want_writes;
  uint8_t want_at_close;
};
void PrintTo(const DtrCase& c, std::ostream* os) {
  *os << c.name;
}

const DtrCase kDtrCases[] = {
    {"DropThenRaise", 0x03, {0, 1}, {0x0A, 0x0B}, 0x01},
    {"RaiseOnly", 0x03, {1}, {0x0B}, 0x03},
    {"RaiseThenDrop", 0x03, {1, 0}, {0x0B, 0x0A}, 0x00},
    // Loopback found stays off while the port is open and goes back with the MCR at the close.
    {"AnyNonzeroRaisesLoopbackKeptOff", 0x10, {-7}, {0x0B}, 0x11},
    {"NoCallsRestoresFound", 0x14, {}, {}, 0x14},
};

class DtrTest : public DriverTest, public ::testing::WithParamInterface<DtrCase> {};

TEST_P(DtrTest, WritesMcrAndCarriesIntoClose) {
  const DtrCase& c = GetParam();
  open_com1();
  port_state.saved_mcr = c.mcr_found;  // as if port_open had found it
  for (int16_t on : c.calls) set_dtr(on);
  EXPECT_THAT(bus.written(com1::kMcr), ElementsAreArray(c.want_writes));
  bus.clear_log();
  port_close();
  EXPECT_THAT(bus.written(com1::kMcr), ElementsAre(c.want_at_close));
}

INSTANTIATE_TEST_SUITE_P(Cases, DtrTest, ::testing::ValuesIn(kDtrCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverTest, CarrierAbsentReadsDcd) {
  open_com1();
  struct {
    uint8_t msr;
    int16_t want;
  } const cases[] = {{kDcd, 0}, {0x00, 1}, {0x7F, 1}, {0xFF, 0}};
  for (const auto& c : cases) {
    bus.set(com1::kMsr, c.msr);
    EXPECT_EQ(carrier_absent(), c.want) << "MSR " << int(c.msr);
  }
  EXPECT_EQ(bus.reads(com1::kMsr), 4);
}

TEST_F(DriverTest, IdentIsOneConstantText) {
  const char* ident = driver_ident();
  EXPECT_EQ(driver_ident(), ident);
  std::string text(ident);  // zero-terminated
  EXPECT_NE(text.find("ZED"), std::string::npos);
  EXPECT_NE(text.find("2.0"), std::string::npos);
  EXPECT_NE(text.find("2026"), std::string::npos);
  EXPECT_NE(text.find("Public domain"), std::string::npos);
  EXPECT_THAT(bus.log(), IsEmpty());
}

// The operations in three states where the driver may not or cannot send: never opened (no
// register addresses), disabled before any open, disabled after COM1 was opened and closed.
enum class State { kNeverOpened, kDisabledFirst, kDisabledAfterOpen };

struct QuietCase {
  const char* name;
  State state;
  int16_t (*operation)();
  int16_t want;
  std::vector<Access> want_log;
  int want_notifies;
};
void PrintTo(const QuietCase& c, std::ostream* os) {
  *os << c.name;
}

int16_t send_byte() {
  return tx_byte('A');
}
int16_t send_text() {
  tx_text(text_of("AB"));
  return 0;
}
int16_t raise_dtr() {
  set_dtr(1);
  return 0;
}
int16_t flush() {
  rx_flush();
  return 0;
}

const QuietCase kQuietCases[] = {
    {"NeverOpenedTxByte", State::kNeverOpened, send_byte, 1, {}, 0},
    {"NeverOpenedTxText", State::kNeverOpened, send_text, 0, {}, 0},
    {"NeverOpenedCarrierAbsent", State::kNeverOpened, carrier_absent, 0, {}, 0},
    {"NeverOpenedRxReady", State::kNeverOpened, rx_ready, 0, {}, 0},
    {"NeverOpenedRxByte", State::kNeverOpened, rx_byte, 0, {}, 0},
    {"NeverOpenedSetDtr", State::kNeverOpened, raise_dtr, 0, {}, 0},
    {"NeverOpenedFlush", State::kNeverOpened, flush, 0, {Cli(), Sti()}, 0},
    {"DisabledFirstTxByte", State::kDisabledFirst, send_byte, 1, {}, 0},
    {"DisabledFirstCarrierAbsent", State::kDisabledFirst, carrier_absent, 0, {}, 0},
    {"DisabledFirstRxReady", State::kDisabledFirst, rx_ready, 0, {}, 0},
    {"DisabledFirstSetDtr", State::kDisabledFirst, raise_dtr, 0, {}, 0},
    {"DisabledTxByte", State::kDisabledAfterOpen, send_byte, 1, {}, 0},
    {"DisabledTxText", State::kDisabledAfterOpen, send_text, 0, {}, 0},
    {"DisabledCarrierAbsent", State::kDisabledAfterOpen, carrier_absent, 0, {}, 0},
    // The addresses are known: these still reach the UART.
    {"DisabledRxReady", State::kDisabledAfterOpen, rx_ready, 0, {In(com1::kMsr, 0x00)}, 1},
    {"DisabledSetDtr", State::kDisabledAfterOpen, raise_dtr, 0, {Out(com1::kMcr, 0x0B)}, 0},
};

class QuietTest : public DriverTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietTest, TouchesOnlyWhatItMay) {
  const QuietCase& c = GetParam();
  bus.set(com1::kMsr, 0x00);  // no carrier, CTS low, transmitter busy: any wait would hang
  bus.set(com1::kLsr, 0x00);
  if (c.state == State::kDisabledAfterOpen) {
    open_com1();
    port_close();
    bus.set(com1::kMsr, 0x00);
    bus.set(com1::kLsr, 0x00);
  }
  port_open(0, 0, 8, 0, 1200, 0);
  if (c.state == State::kNeverOpened) port_state_reset();
  set_carrier_watch(2);
  bus.clear_log();

  EXPECT_EQ(c.operation(), c.want);
  EXPECT_THAT(bus.log(), ElementsAreArray(c.want_log));
  EXPECT_EQ(notify_calls, c.want_notifies);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuietTest, ::testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any open the ring is still reported: bytes placed there are seen and taken.
TEST_F(DriverTest, RingReadsWorkBeforeAnyOpen) {
  port_state.rx_buffer[0] = 'q';
  port_state.rx_head = 1;
  port_state.rx_count = 1;
  set_carrier_watch(2);
  EXPECT_EQ(rx_ready(), 1);
  EXPECT_EQ(rx_byte(), 'q');
  EXPECT_EQ(rx_ready(), 0);
  EXPECT_EQ(notify_calls, 0);
  EXPECT_THAT(bus.port_log(), IsEmpty());
}

}  // namespace
}  // namespace zed::test
