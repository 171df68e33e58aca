// Port numbers are 16 bits wide, as on the PC's I/O bus: a base near the top of the range has
// registers that wrap past 0xFFFF to 0x0000. The driver and a card count them so; the registers
// that wrap land on the PC's system board, so the program refuses every such base before it
// touches a port, on a real device as on a simulated board, even with a UART there.
#include <gtest/gtest.h>

#include <string>

#include "device_line_double.h"
#include "platform/host/trace.h"
#include "platform/sim/board.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart8250.h"
#include "screen_text.h"
#include "serial/port.h"
#include "virtual_console.h"

namespace zed::test {
namespace {

struct WrapCase {
  const char* arguments;
  uint16_t base;
};
// Decimal -1 is 0xFFFF (registers FFFF, 0000 .. 0005), -6 is 0xFFFA (FFFA .. FFFF, 0000).
const WrapCase kWrapCases[] = {{"-1 I3", 0xFFFF}, {"-6 I3", 0xFFFA}, {"-3 I3 X", 0xFFFD}};

void PrintTo(const WrapCase& c, std::ostream* os) {
  *os << '"' << c.arguments << '"';
}

std::string case_name(const ::testing::TestParamInfo<WrapCase>& info) {
  char name[16];
  std::snprintf(name, sizeof name, "base_%04X", info.param.base);
  return name;
}

// --- A real device behind the UART ---

class DeviceAtWrappedBase : public DeviceRun, public ::testing::WithParamInterface<WrapCase> {};

constexpr const char* kOnTheBoard = "is on the PC's system board: no serial card sits there.";

TEST_P(DeviceAtWrappedBase, RefusedBeforeAnyAccessWithACarrier) {
  device_.lines |= modem_line::kDcd;
  EXPECT_EQ(run(GetParam().arguments), 0);
  EXPECT_TRUE(screen_shows(kOnTheBoard));
  EXPECT_FALSE(screen_shows(kCarrierMessage));
  EXPECT_EQ(device_.written, "");
  EXPECT_EQ(device_.count("DTR low"), 0);
}

TEST_P(DeviceAtWrappedBase, RefusedBeforeAnyAccessWithoutACarrier) {
  EXPECT_EQ(run(GetParam().arguments), 0);
  EXPECT_TRUE(screen_shows(kOnTheBoard));
  EXPECT_EQ(device_.written, "");
  EXPECT_EQ(device_.count("DTR low"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceAtWrappedBase, ::testing::ValuesIn(kWrapCases), case_name);

// --- A simulated board ---

class BoardAtWrappedBase : public ::testing::TestWithParam<WrapCase>,
                           protected zed::testing_console::VirtualConsole {
 protected:
  BoardAtWrappedBase()
      : board_(clock),
        uart_(clock, GetParam().base, 3, modem_, sim::Uart8250::Setup{0x03, 12, 0, 0}) {
    board_.plug(uart_);
  }
  ~BoardAtWrappedBase() override { host::install_machine(nullptr); }

  int run() {
    host::install_machine(&board_);
    return host::run_program(console, GetParam().arguments);
  }
  bool screen_shows(const std::string& text) const {
    return zed::testing_screen::shows(console.screen(), text);
  }

  sim::Board board_;
  sim::Modem modem_;
  sim::Uart8250 uart_;
};

TEST_P(BoardAtWrappedBase, RefusedBeforeAnyAccessWithACarrier) {
  modem_.start_call(0);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(screen_shows(kOnTheBoard));
  EXPECT_EQ(modem_.received(), "");
  EXPECT_TRUE(modem_.off_hook());
  EXPECT_EQ(uart_.registers().mcr, 0);
}

TEST_P(BoardAtWrappedBase, RefusedBeforeAnyAccessWithoutACarrier) {
  EXPECT_EQ(run(), 0);
  board_.run_until(clock.now() + host::kSecond);
  EXPECT_TRUE(screen_shows(kOnTheBoard));
  EXPECT_EQ(modem_.received(), "");
  // As found: 9600 baud 8N1, the modem control pins low.
  EXPECT_EQ(uart_.registers().divisor, 12);
  EXPECT_EQ(uart_.registers().lcr, 0x03);
  EXPECT_EQ(uart_.registers().mcr, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardAtWrappedBase, ::testing::ValuesIn(kWrapCases), case_name);

// The driver counts its register addresses in 16 bits.
TEST(WrappedUart, DriverAddressesWrapPastTheTop) {
  port_state_reset();
  port_open(-1, 0, 8, 0, 0, 0);  // no IRQ, no rate: only the MCR and the four reads
  EXPECT_EQ(port_state.base_port, 0xFFFF);
  EXPECT_EQ(port_state.rbr_port, 0xFFFF);
  EXPECT_EQ(port_state.ier_port, 0x0000);
  EXPECT_EQ(port_state.lcr_port, 0x0002);
  EXPECT_EQ(port_state.mcr_port, 0x0003);
  EXPECT_EQ(port_state.lsr_port, 0x0004);
  EXPECT_EQ(port_state.msr_port, 0x0005);
  port_close();
  port_state_reset();
}

// A card claims exactly its eight registers, counted modulo 65536, and no port besides.
TEST(WrappedUart, DecodesItsEightRegistersAcrossTheTop) {
  host::VirtualClock clock;
  sim::Modem modem;
  sim::Uart8250 uart(clock, 0xFFFA, 3, modem, sim::Uart8250::Setup{});
  for (uint32_t port = 0; port <= 0xFFFF; ++port) {
    const bool ours = port >= 0xFFFA || port <= 0x0001;
    ASSERT_EQ(uart.decodes(static_cast<uint16_t>(port)), ours) << std::hex << port;
  }
  // The scratch register at base + 7 = 0x0001 and the MCR at base + 4 = 0xFFFE.
  uart.write(0x0001, 0x5A);
  EXPECT_EQ(uart.read(0x0001), 0x5A);
  uart.write(0xFFFE, 0x0B);
  EXPECT_EQ(uart.registers().mcr, 0x0B);
  EXPECT_EQ(uart.registers().scr, 0x5A);
}

// The trace names the wrapped registers as it names any others.
TEST(WrappedUart, TraceNamesTheRegistersPastTheTop) {
  host::VirtualClock clock;
  std::string log;
  host::TraceLog trace(clock, [&](const std::string& line) { log += line; });
  sim::Board board(clock);
  host::TracingMachine tracing(board, trace);
  tracing.name_uart(0xFFFF);
  tracing.in(0x0005);  // base + 6: the MSR
  tracing.in(0x0004);  // base + 5: the LSR
  tracing.in(0x0006);  // past the UART
  trace.flush();
  EXPECT_NE(log.find("in  005 MSR"), std::string::npos) << log;
  EXPECT_NE(log.find("in  004 LSR"), std::string::npos) << log;
  EXPECT_NE(log.find("in  006       FF"), std::string::npos) << log;
}

}  // namespace
}  // namespace zed::test
