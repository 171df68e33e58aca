// The modem lines of a real device through the whole program, on a double of the device's
// line control: the carrier road leaves DTR alone, the sending road pulses it on the
// program's timing and ends with every line low, and a device without modem-control lines
// still takes the sending road.
#include <gtest/gtest.h>

#include "device_line_double.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed::test {
namespace {

// One pause of the program: wait_seconds(1) is 18 ticks of the PC timer.
constexpr Nanos kPause = host::ticks_to_nanos(18);
// What the bus accesses and character times between two steps may add.
constexpr Nanos kSlack = 60 * 1000 * 1000;

using ModemLines = DeviceRun;

TEST_F(ModemLines, CarrierUpTakesTheCarrierRoadAndLeavesDtrAsFound) {
  device_.lines |= modem_line::kDcd;
  EXPECT_EQ(run("COM2"), 0);
  EXPECT_TRUE(screen_shows(kCarrierMessage));
  EXPECT_FALSE(screen_shows(kOffhookSent));
  EXPECT_EQ(device_.written, "");
  EXPECT_EQ(device_.count("DTR low"), 0);
  EXPECT_EQ(device_.count("RTS low"), 0);
  EXPECT_TRUE(device_.lines & modem_line::kDtr);
  EXPECT_TRUE(device_.lines & modem_line::kRts);
  // The driver's close put the divisor and LCR back: the device runs as it was found.
  ASSERT_FALSE(device_.events.empty());
  EXPECT_EQ(device_.events.back().what, "frame as found");
  EXPECT_EQ(home_->uart()->registers().mcr, kFound9600.mcr);
}

TEST_F(ModemLines, SendingRoadPulsesDtrThenSendsAtTheProgramsTiming) {
  EXPECT_EQ(run("COM2"), 0);
  EXPECT_TRUE(screen_shows(kOffhookSent));
  EXPECT_EQ(device_.written, "ATH1\r\n");

  const Nanos frame_set = device_.time_of("frame 1200 baud 8N1");
  const Nanos dtr_low = device_.time_of("DTR low");
  const Nanos dtr_high = device_.time_of("DTR high");
  const Nanos first_byte = device_.time_of("byte 41");
  const Nanos last_byte = device_.time_of("byte 0A");
  ASSERT_NE(frame_set, kNever);
  ASSERT_NE(dtr_low, kNever);
  ASSERT_NE(dtr_high, kNever);
  ASSERT_NE(first_byte, kNever);
  EXPECT_LT(frame_set, dtr_low);
  EXPECT_NEAR(static_cast<double>(dtr_high - dtr_low), static_cast<double>(kPause),
              static_cast<double>(kSlack));
  EXPECT_NEAR(static_cast<double>(first_byte - dtr_high), static_cast<double>(kPause),
              static_cast<double>(kSlack));
  // Six characters of ten bits at 1200 baud, one after the other.
  EXPECT_NEAR(static_cast<double>(last_byte - first_byte), 5 * 8333333.0, 1e6);

  // After the last pause DTR drops for good; the close takes RTS with it.
  Nanos final_drop = kNever;
  for (const auto& e : device_.events) {
    if (e.what == "DTR low" && e.at > first_byte) final_drop = e.at;
  }
  ASSERT_NE(final_drop, kNever);
  EXPECT_NEAR(static_cast<double>(final_drop - last_byte), static_cast<double>(kPause),
              static_cast<double>(kSlack));
  EXPECT_GE(device_.time_of("RTS low"), final_drop);
}

TEST_F(ModemLines, SendingRoadEndsWithMcrZeroAndEveryLineLow) {
  EXPECT_EQ(run("COM2 X"), 0);
  EXPECT_TRUE(screen_shows(kOnhookSent));
  EXPECT_EQ(device_.written, "ATH0\r\n");
  EXPECT_EQ(home_->uart()->registers().mcr, 0);
  EXPECT_FALSE(device_.lines & modem_line::kDtr);
  EXPECT_FALSE(device_.lines & modem_line::kRts);
}

TEST_F(ModemLines, UartSitsAtTheNamedPortOnly) {
  const struct {
    const char* tail;
    uint16_t base;
  } cases[] = {{"COM1", 0x3F8}, {"COM4", 0x2E8}, {"H3E8 I4", 0x3E8}, {"2 I3", 0x2F8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    program::DeviceHome home(device_, kDeviceName, kFound9600, c.tail, clock_, nullptr);
    ASSERT_NE(home.uart(), nullptr);
    EXPECT_EQ(home.uart()->base(), c.base);
    // Any other UART's registers read as an empty bus.
    const uint16_t other = c.base == 0x3F8 ? 0x2F8 : 0x3F8;
    EXPECT_EQ(home.machine().in(other + uart::LSR), 0xFF);
  }
  program::DeviceHome help(device_, kDeviceName, kFound9600, "", clock_, nullptr);
  EXPECT_EQ(help.uart(), nullptr);
}

TEST_F(ModemLines, DeviceWithoutModemLinesReadsCtsDsrAndNotesDtr) {
  std::string log;
  host::TraceLog trace(clock_, [&](const std::string& line) { log += line; });
  trace_ = &trace;
  device_.modem_lines_error = ENOTTY;
  EXPECT_EQ(run("COM2"), 0);
  // DCD clear: the sending road, with the bytes at 1200 8N1.
  EXPECT_TRUE(screen_shows(kOffhookSent));
  EXPECT_EQ(device_.written, "ATH1\r\n");
  EXPECT_EQ(device_.count("DTR low"), 0);
  EXPECT_NE(log.find("/dev/ttyFAKE: DTR low (no modem-control lines: noted only)"),
            std::string::npos);
  EXPECT_NE(log.find("/dev/ttyFAKE: DTR high (no modem-control lines: noted only)"),
            std::string::npos);
  EXPECT_NE(log.find("CTS 1 DSR 1 RI 0 DCD 0"), std::string::npos);
}

TEST_F(ModemLines, ReceivedBytesReachTheDriversRing) {
  device_.incoming = {'O', 'K', '\r', '\n'};
  EXPECT_EQ(run("COM2"), 0);
  EXPECT_EQ(device_.written, "ATH1\r\n");
  // The ring keeps what the modem said; the utility never reads it.
  EXPECT_EQ(port_state.rx_count, 4);
  EXPECT_EQ(port_state.rx_buffer[0], 'O');
  EXPECT_EQ(port_state.rx_buffer[3], '\n');
}

}  // namespace
}  // namespace zed::test
