// The simulated 8250: register dispatch with DLAB, transmitter timing at the programmed rate
// and frame, overrun, the IIR's priority order, OUT2 gating the interrupt line, modem status
// deltas, loopback, and what a receiver at another rate makes of a character.
#include <gtest/gtest.h>

#include <ostream>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/line/line_frame.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/uart_line.h"
#include "serial/uart_regs.h"

namespace {

using zed::host::Nanos;
using zed::host::VirtualClock;
using zed::line::character_time;
using zed::line::LineFrame;
using zed::sim::ReceivedCharacter;
using zed::sim::Uart8250;
using zed::sim::UartLine;
using namespace zed::uart;

constexpr uint16_t kBase = 0x3F8;

// The far end as a test sees it: what reached it, and what it has on the way in.
class FakeLine final : public UartLine {
 public:
  struct Sent {
    uint8_t byte;
    Nanos at;
    LineFrame frame;
  };

  void settings_changed(uint16_t divisor, uint8_t lcr, Nanos) override {
    settings.push_back(LineFrame{divisor, lcr});
  }
  void control_changed(uint8_t mcr, Nanos) override { controls.push_back(mcr); }
  uint8_t status_inputs(Nanos) override { return inputs; }
  void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, Nanos now) override {
    sent.push_back(Sent{byte, now, LineFrame{divisor, lcr}});
  }
  bool receive(Nanos now, ReceivedCharacter& out) override {
    if (incoming.empty() || incoming.front().second > now) return false;
    out = incoming.front().first;
    incoming.pop_front();
    return true;
  }
  Nanos next_arrival() const override {
    return incoming.empty() ? zed::host::kNever : incoming.front().second;
  }

  void set_inputs(uint8_t in) {
    inputs = in;
    notify_watcher();
  }
  void arrive(uint8_t byte, Nanos at, bool framing_error = false) {
    incoming.push_back({ReceivedCharacter{byte, framing_error}, at});
  }

  std::vector<LineFrame> settings;
  std::vector<uint8_t> controls;
  std::vector<Sent> sent;
  std::deque<std::pair<ReceivedCharacter, Nanos>> incoming;
  uint8_t inputs = 0;
};

class UartTest : public ::testing::Test {
 protected:
  UartTest() : uart(clock, kBase, 4, line, Uart8250::Setup{}) {}

  uint8_t in(uint16_t reg) { return uart.read(kBase + reg); }
  void out(uint16_t reg, uint8_t value) { uart.write(kBase + reg, value); }
  void at(Nanos t) {
    clock.set(t);
    uart.advance(t);
  }
  void program(uint16_t divisor, uint8_t lcr) {
    out(LCR, LCR_DLAB);
    out(DLL, divisor & 0xFF);
    out(DLM, divisor >> 8);
    out(LCR, lcr);
  }

  VirtualClock clock;
  FakeLine line;
  Uart8250 uart;
};

TEST_F(UartTest, DlabSelectsDivisorLatchOverRbrThrAndIer) {
  out(LCR, LCR_DLAB | 0x03);
  out(DLL, 0x60);
  out(DLM, 0x01);
  EXPECT_EQ(in(DLL), 0x60);
  EXPECT_EQ(in(DLM), 0x01);
  EXPECT_EQ(uart.registers().ier, 0x00);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_FALSE(uart.transmitter_busy());

  out(LCR, 0x03);
  EXPECT_EQ(uart.registers().divisor, 0x0160);
  out(IER, 0xFF);
  EXPECT_EQ(in(IER), IER_WRITABLE);  // the upper half reads 0 on this chip
  out(THR, 'Z');
  EXPECT_TRUE(uart.transmitter_busy());
  EXPECT_EQ(uart.registers().divisor, 0x0160);
  EXPECT_EQ(in(LCR), 0x03);
  out(MCR, 0xFF);
  EXPECT_EQ(in(MCR), MCR_WRITABLE);
  out(SCR, 0xA5);
  EXPECT_EQ(in(SCR), 0xA5);
  // The line heard every setting on its way: LCR, DLL, DLM, LCR.
  ASSERT_EQ(line.settings.size(), 5u);  // the first from the UART's start
  EXPECT_EQ(line.settings.back().divisor, 0x0160);
  EXPECT_EQ(line.settings.back().lcr, 0x03);
}

struct TimingCase {
  const char* name;
  uint16_t divisor;
  uint8_t lcr;
  Nanos character;  // start + data + parity + stop bits at 115200 / divisor
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

class TransmitTimingTest : public UartTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TransmitTimingTest, ThreAfterEachCharacterAndTemtAfterTheLast) {
  const TimingCase& c = GetParam();
  EXPECT_EQ(character_time(LineFrame{c.divisor, c.lcr}), c.character);
  program(c.divisor, c.lcr);
  const Nanos t0 = 1000;
  at(t0);
  out(THR, 'A');  // straight into the shift register: THR empty again
  EXPECT_EQ(in(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE);
  out(THR, 'T');  // waits in THR for the shift register
  EXPECT_EQ(in(LSR) & (LSR_THRE | LSR_TEMT), 0);
  at(t0 + c.character - 1);
  EXPECT_EQ(in(LSR)&LSR_THRE, 0);
  EXPECT_TRUE(line.sent.empty());
  at(t0 + c.character);
  EXPECT_EQ(in(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE);
  at(t0 + 2 * c.character - 1);
  EXPECT_EQ(in(LSR)&LSR_TEMT, 0);
  at(t0 + 2 * c.character);
  EXPECT_EQ(in(LSR) & (LSR_THRE | LSR_TEMT), LSR_THRE | LSR_TEMT);
  ASSERT_EQ(line.sent.size(), 2u);
  EXPECT_EQ(line.sent[0].byte, 'A');
  EXPECT_EQ(line.sent[0].at, t0 + c.character);
  EXPECT_EQ(line.sent[1].byte, 'T');
  EXPECT_EQ(line.sent[1].at, t0 + 2 * c.character);
  EXPECT_EQ(line.sent[1].frame.divisor, c.divisor);
  EXPECT_EQ(line.sent[1].frame.lcr, c.lcr);
}

const TimingCase kTimingCases[] = {
    {"b1200_8N1", 96, 0x03, 8333333},    // 10 bits
    {"b9600_8N1", 12, 0x03, 1041666},    // 10 bits
    {"b115200_8N1", 1, 0x03, 86805},     // 10 bits
    {"b1200_8E1", 96, 0x1B, 9166666},    // 11 bits
    {"b1200_8N2", 96, 0x07, 9166666},    // 11 bits
    {"b1200_7E1", 96, 0x1A, 8333333},    // 10 bits
    {"b1200_5N1", 96, 0x00, 5833333},    // 7 bits
    {"b1200_5N15", 96, 0x04, 6250000},   // 7.5 bits
    {"b110_8N1", 1047, 0x03, 90885416},  // 115200 / 110, truncated
    {"divisor0_8N1", 0, 0x03, 5688888888},
};
INSTANTIATE_TEST_SUITE_P(Cases, TransmitTimingTest, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UartTest, ByteArrivingBeforeRbrWasReadIsLostWithOverrun) {
  line.arrive('1', 100);
  line.arrive('2', 200);
  line.arrive('3', 300);
  at(150);
  EXPECT_EQ(in(LSR) & (LSR_DR | LSR_OE), LSR_DR);
  at(250);
  EXPECT_EQ(in(LSR) & (LSR_DR | LSR_OE), LSR_DR | LSR_OE);
  EXPECT_EQ(in(LSR)&LSR_OE, 0);  // a read clears the error bits
  EXPECT_EQ(in(RBR), '1');       // the one that came first stays
  EXPECT_EQ(in(LSR)&LSR_DR, 0);
  at(300);
  EXPECT_EQ(in(RBR), '3');
  EXPECT_EQ(uart.overruns(), 1u);
}

TEST_F(UartTest, FramingErrorComesWithItsByte) {
  line.arrive(0x5A, 100, true);
  at(100);
  EXPECT_EQ(in(LSR) & (LSR_DR | LSR_FE), LSR_DR | LSR_FE);
  EXPECT_EQ(in(RBR), 0x5A);
  EXPECT_EQ(in(LSR)&LSR_FE, 0);
}

TEST_F(UartTest, IirReportsHighestPendingInChipOrder) {
  out(MCR, MCR_OUT2);
  line.arrive('x', 10);
  line.arrive('y', 20);
  at(30);                 // 'y' overran: line status and data both pending
  line.set_inputs(0x80);  // DCD rose: a modem status change
  at(40);
  out(IER, IER_ERBFI | IER_ETBEI | IER_ELSI | IER_EDSSI);  // THRE owed at once
  struct Step {
    const char* clears;
    uint16_t reg;  // read to clear the condition reported before
    uint8_t iir;   // what IIR then reports
  };
  const Step steps[] = {
      {"nothing yet", SCR, IIR_LINE_STATUS}, {"LSR read", LSR, IIR_RX_DATA},
      {"RBR read", RBR, IIR_THRE},           {"IIR read that reported THRE", IIR, IIR_MODEM_STATUS},
      {"MSR read", MSR, IIR_NO_INTERRUPT},
  };
  for (const Step& s : steps) {
    in(s.reg);
    EXPECT_EQ(uart.iir(), s.iir) << "after " << s.clears;
    EXPECT_EQ(uart.irq_asserted(), s.iir != IIR_NO_INTERRUPT) << "after " << s.clears;
  }
}

TEST_F(UartTest, ThreInterruptComesBackWhenTheHoldingRegisterEmpties) {
  program(96, 0x03);
  out(MCR, MCR_OUT2);
  out(IER, IER_ETBEI);
  EXPECT_EQ(in(IIR), IIR_THRE);
  EXPECT_EQ(in(IIR), IIR_NO_INTERRUPT);
  at(1000);
  out(THR, 'a');  // moves on into the shift register: THRE again
  EXPECT_EQ(uart.iir(), IIR_THRE);
  out(THR, 'b');
  EXPECT_EQ(uart.iir(), IIR_NO_INTERRUPT);
  at(1000 + character_time(zed::line::kFrame1200_8N1));
  EXPECT_EQ(uart.iir(), IIR_THRE);
}

TEST_F(UartTest, InterruptReachesTheBusOnlyWithOut2) {
  out(IER, IER_ERBFI);
  line.arrive('x', 10);
  at(10);
  struct Case {
    uint8_t mcr;
    bool asserted;
  };
  const Case cases[] = {{0x00, false}, {MCR_DTR | MCR_RTS, false}, {MCR_OUT2, true},
                        {0x0B, true},  {MCR_OUT1, false},          {0x0B | MCR_LOOP, false}};
  for (const Case& c : cases) {
    out(MCR, c.mcr);
    EXPECT_EQ(uart.irq_asserted(), c.asserted) << "MCR " << int(c.mcr);
  }
  out(MCR, 0x0B);
  in(RBR);
  EXPECT_FALSE(uart.irq_asserted());
}

TEST_F(UartTest, ModemStatusDeltasSetOnChangeAndClearedByRead) {
  struct Step {
    uint8_t inputs;
    uint8_t msr;  // what a read then shows
  };
  const Step steps[] = {
      {MSR_CTS | MSR_DSR, MSR_CTS | MSR_DSR | MSR_DCTS | MSR_DDSR},
      {MSR_CTS | MSR_DSR, MSR_CTS | MSR_DSR},                    // no change: no deltas
      {MSR_CTS | MSR_DSR | MSR_RI, MSR_CTS | MSR_DSR | MSR_RI},  // RI rising: no TERI
      {MSR_CTS | MSR_DSR, MSR_CTS | MSR_DSR | MSR_TERI},         // RI falling
      {MSR_CTS | MSR_DSR | MSR_DCD, MSR_CTS | MSR_DSR | MSR_DCD | MSR_DDCD},
      {MSR_DCD, MSR_DCD | MSR_DCTS | MSR_DDSR},
      {0x00, MSR_DDCD},
  };
  for (const Step& s : steps) {
    line.set_inputs(s.inputs);
    EXPECT_EQ(in(MSR), s.msr) << "inputs " << int(s.inputs);
  }
  // A change while nobody reads stays until the read, even if the input moves back.
  line.set_inputs(MSR_DCD);
  at(10);
  line.set_inputs(0x00);
  at(20);
  EXPECT_EQ(in(MSR), MSR_DDCD);
}

TEST_F(UartTest, ModemControlOutputsReachTheLine) {
  out(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  out(MCR, MCR_DTR | MCR_RTS | MCR_OUT2);  // unchanged: nothing new on the pins
  out(MCR, MCR_RTS | MCR_OUT2);
  EXPECT_EQ(line.controls, (std::vector<uint8_t>{0x0B, 0x0A}));
}

TEST_F(UartTest, LoopbackTurnsTransmitterAndOutputsBack) {
  program(1, 0x03);
  line.set_inputs(MSR_CTS | MSR_DSR);
  in(MSR);
  out(MCR, MCR_LOOP | MCR_DTR | MCR_OUT2);
  EXPECT_EQ(line.controls.back(), 0x00);  // the pins sit inactive
  EXPECT_EQ(in(MSR)&MSR_INPUTS, MSR_DSR | MSR_DCD);
  line.arrive('!', 10);
  out(THR, 0x42);
  at(character_time(LineFrame{1, 0x03}));
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(in(RBR), 0x42);
  EXPECT_EQ(in(LSR) & (LSR_DR | LSR_OE), 0);  // the line's '!' never got in
}

// A character read by a receiver set to another rate or frame.
struct SampleCase {
  const char* name;
  uint8_t byte;
  LineFrame from;
  LineFrame to;
  uint8_t read;
  bool same;
};

void PrintTo(const SampleCase& c, std::ostream* os) {
  *os << c.name;
}

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, ReceiverSamplesTheSendersWaveform) {
  const SampleCase& c = GetParam();
  EXPECT_EQ(zed::line::sampled_byte(c.byte, c.from, c.to), c.read);
  EXPECT_EQ(zed::line::same_frame(c.from, c.to), c.same);
}

const SampleCase kSampleCases[] = {
    {"same", 'A', {96, 0x03}, {96, 0x03}, 'A', true},
    {"stop_bits_do_not_matter", 'A', {96, 0x07}, {96, 0x03}, 'A', true},
    {"one_percent_fast", 'A', {95, 0x03}, {96, 0x03}, 'A', true},
    {"one_percent_slow", 'A', {96, 0x03}, {95, 0x03}, 'A', true},
    {"five_percent_still_read", 0x55, {100, 0x03}, {95, 0x03}, 0x55, true},
    // Six percent: the receiver's bit 7 falls on the sender's bit 6, its stop bit on bit 7.
    {"six_percent_off", 0x55, {100, 0x03}, {94, 0x03}, 0xD5, false},
    {"seven_bit_receiver_loses_bit_7", 0xC1, {96, 0x03}, {96, 0x02}, 0x41, false},
    // Eight times too fast: bits 0-6 fall in the start bit, bit 7 on the sender's bit 0.
    {"receiver_too_fast", 'A', {96, 0x03}, {12, 0x03}, 0x80, false},
    // Sent eight times too fast: from bit 0 on the receiver reads the stop bit and idle line.
    {"receiver_too_slow", 'A', {12, 0x03}, {96, 0x03}, 0xFF, false},
    // Sent twice as fast: the receiver reads the sender's bits 2, 4, 6, then the stop bit.
    {"double_rate", 0x0F, {48, 0x03}, {96, 0x03}, 0xF9, false},
    {"parity_differs", 'A', {96, 0x1B}, {96, 0x03}, 'A', false},
};
INSTANTIATE_TEST_SUITE_P(Cases, SampleTest, ::testing::ValuesIn(kSampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
