// The driver on the simulated PC without the utility: the line carries only what both ends are
// set for, the modem's answers reach the ring, and a DTR drop hangs up a modem told AT&D2.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/sim/modem.h"
#include "platform/sim/pc.h"
#include "serial/port.h"

namespace {

using zed::host::kSecond;
using zed::line::LineEvent;
using zed::sim::Scenario;
using zed::sim::SimulatedPc;

constexpr int16_t kCom2 = 2;

class PcTest : public ::testing::Test {
 protected:
  PcTest() : pc(clock, Scenario::kIdle) {
    zed::host::install_machine(&pc);
    zed::port_state_reset();
    zed::set_carrier_watch(0);
  }
  // The body runs before the members are destroyed, so port_close still has a machine to work on
  // and the global pointer is cleared before pc goes away.
  ~PcTest() override {
    zed::port_close();
    zed::host::install_machine(nullptr);
  }
  // Queues the text, then runs half a second on: at 1200 baud 8N1 a character takes about 8.3 ms,
  // so eight take some 67 ms and leave time for the answer.
  void send(const std::string& text) {
    for (char c : text) zed::tx_byte(static_cast<uint8_t>(c));
    pc.run_until(clock.now() + kSecond / 2);
  }
  // Empties the ring as it reads, so a second call returns only what came in since.
  std::string ring() {
    std::string out;
    while (zed::rx_ready()) out.push_back(static_cast<char>(zed::rx_byte()));
    return out;
  }
  // Counts over the whole record, not just the last send.
  int framing_errors() {
    int n = 0;
    for (const LineEvent& e : pc.modem(2).record().events())
      n += e.kind == LineEvent::kTxd && (e.flags & LineEvent::kFramingError);
    return n;
  }

  // Must stay ahead of pc, which is constructed from it.
  zed::host::VirtualClock clock;
  SimulatedPc pc;
};

struct FrameCase {
  const char* name;
  int32_t baud;
  int16_t data_bits;
  int16_t parity;
  bool understood;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class LineSettingsTest : public PcTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(LineSettingsTest, ModemTakesOnlyWhatMatchesItsOwnSettings) {
  const FrameCase& c = GetParam();
  // Data bits and parity go before the rate here, unlike the field order in FrameCase.
  zed::port_open(kCom2, 0, c.data_bits, c.parity, c.baud, 0);
  send("AT\r");
  if (c.understood) {
    EXPECT_EQ(pc.modem(2).received(), "AT\r");
    EXPECT_EQ(framing_errors(), 0);
    // The modem's echo of the command, then its reply.
    EXPECT_EQ(ring(), "AT\r\r\nOK\r\n");
  } else {
    EXPECT_EQ(pc.modem(2).received(), "");
    // One error for each character of "AT\r".
    EXPECT_EQ(framing_errors(), 3);
    EXPECT_EQ(ring(), "");
  }
}

const FrameCase kFrameCases[] = {
    {"b1200_8N1", 1200, 8, 0, true},  {"b2400_8N1", 2400, 8, 0, false},
    {"b300_8N1", 300, 8, 0, false},   {"b1200_7N1", 1200, 7, 0, false},
    {"b1200_8E1", 1200, 8, 2, false}, {"b1200_8O1", 1200, 8, 1, false},
    {"b1210_8N1", 1210, 8, 0, true},   // divisor 95: 1% fast, still read right
    {"b1300_8N1", 1300, 8, 0, false},  // divisor 88: 9% fast
};
INSTANTIATE_TEST_SUITE_P(Cases, LineSettingsTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcTest, ModemToldAmpersandD2HangsUpWhenDtrDrops) {
  zed::port_open(kCom2, 0, 8, 0, 1200, 0);
  // H1 takes the modem off hook, so there is something to hang up.
  send("AT&D2H1\r");
  EXPECT_TRUE(pc.modem(2).off_hook());
  // No run_until follows: the hang-up must show at once.
  zed::set_dtr(0);
  EXPECT_FALSE(pc.modem(2).off_hook());
  EXPECT_EQ(ring(), "AT&D2H1\r\r\nOK\r\n");
}

TEST_F(PcTest, ModemLeftAtAmpersandD0StaysOffHookThroughADtrDrop) {
  zed::port_open(kCom2, 0, 8, 0, 1200, 0);
  send("ATH1\r");
  zed::set_dtr(0);
  // A full second, so that a delayed hang-up would be caught too.
  pc.run_until(clock.now() + kSecond);
  EXPECT_TRUE(pc.modem(2).off_hook());
}

}  // namespace
