// Whole runs of the zed program on the simulated PC: the sending road (ATH1, and ATH0 with X)
// and the carrier road, with the screen, what the modem saw and when, and the machine as the
// run leaves it.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_frame.h"
#include "platform/sim/pc.h"
#include "serial/port.h"
#include "virtual_console.h"

namespace {

using zed::FarAddress;
using zed::host::kSecond;
using zed::host::Nanos;
using zed::line::LineEvent;
using zed::sim::Scenario;
using zed::sim::SimulatedPc;

const Nanos kPause = zed::host::ticks_to_nanos(18);  // wait_seconds(1): 18n + (n + 2) / 5 ticks
const Nanos kChar = zed::line::character_time(zed::line::kFrame1200_8N1);
// The port accesses around a step (the THRE polls above all) take a few microseconds.
constexpr Nanos kSlack = 100000;

// What port_open changes and port_close must put back.
struct PortPicture {
  FarAddress vector;
  uint8_t imr;
  uint8_t ier;
  uint8_t lcr;
  uint16_t divisor;
  uint8_t mcr;
};

// `irq` is the line the program names, which need not be the one the card is wired to.
PortPicture picture(SimulatedPc& pc, int com, int irq) {
  const zed::sim::UartRegisters& r = pc.uart(com).registers();
  return PortPicture{
      pc.get_vector(static_cast<uint8_t>(8 + irq)), pc.pic().imr(), r.ier, r.lcr, r.divisor, r.mcr};
}

void expect_restored(const PortPicture& before, const PortPicture& after) {
  EXPECT_TRUE(after.vector == before.vector);
  EXPECT_EQ(after.imr, before.imr);
  EXPECT_EQ(after.ier, before.ier);
  EXPECT_EQ(after.lcr, before.lcr);
  EXPECT_EQ(after.divisor, before.divisor);
}

// The events of one kind in the modem's record; bytes it received read right, or garbled.
std::vector<LineEvent> events_of(const zed::sim::Modem& modem, LineEvent::Kind kind,
                                 bool garbled = false) {
  std::vector<LineEvent> out;
  for (const LineEvent& e : modem.record().events()) {
    if (e.kind == kind && ((e.flags & LineEvent::kFramingError) != 0) == garbled) out.push_back(e);
  }
  return out;
}
// Whether nothing crossed the modem's line: its record holds no more than the UART's frame and
// the CTS and DSR the modem holds up from the start.
bool saw_nothing(const zed::sim::Modem& modem) {
  for (const LineEvent& e : modem.record().events()) {
    const bool standing = (e.kind == LineEvent::kCts || e.kind == LineEvent::kDsr) &&
                          e.at == modem.record().start_time() && e.value == 1;
    if (e.kind != LineEvent::kFrame && !standing) return false;
  }
  return true;
}
std::vector<LineEvent> framing_errors(const zed::sim::Modem& modem) {
  return events_of(modem, LineEvent::kTxd, true);
}

std::string ring_contents() {
  std::string out;
  for (uint16_t i = 0; i < zed::port_state.rx_head; ++i) {
    out.push_back(static_cast<char>(zed::port_state.rx_buffer[i]));
  }
  return out;
}

// What a report function writes, as a string.
template <typename Write>
std::string captured(Write write) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  write(out);
  std::fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

class ProgramRun : public ::testing::Test, protected zed::testing_console::VirtualConsole {
 protected:
  ~ProgramRun() override { zed::host::install_machine(nullptr); }

  int run(SimulatedPc& pc, const char* arguments) {
    zed::host::install_machine(&pc);
    return zed::host::run_program(console, arguments);
  }
  std::string row(int n) { return console.screen().row_text(n); }
};

struct SendingCase {
  const char* arguments;
  int com;
  int irq;         // the one the program uses
  bool irq_wired;  // the card sits on that line, so the driver's handler gets the replies
  const char* command;
  const char* message;
  bool off_hook;
};

void PrintTo(const SendingCase& c, std::ostream* os) {
  *os << '"' << c.arguments << '"';
}

class SendingRoad : public ProgramRun, public ::testing::WithParamInterface<SendingCase> {};

TEST_P(SendingRoad, PulsesDtrSendsTheCommandAndPutsThePortBack) {
  const SendingCase& c = GetParam();
  SimulatedPc pc(clock, Scenario::kIdle);
  const PortPicture before = picture(pc, c.com, c.irq);
  ASSERT_EQ(run(pc, c.arguments), 0);

  EXPECT_EQ(row(6).substr(0, std::string(c.message).size()), c.message);
  EXPECT_EQ(row(5).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(row(7).find_first_not_of(' '), std::string::npos);

  const zed::sim::Modem& modem = pc.modem(c.com);
  // DTR: up at port_open, then down at t = 0, up after one pause, down after the third.
  std::vector<LineEvent> dtr = events_of(modem, LineEvent::kDtr);
  ASSERT_EQ(dtr.size(), 4u);
  EXPECT_EQ(dtr[0].value, 1);
  EXPECT_EQ(dtr[1].value, 0);
  const Nanos t0 = dtr[1].at;
  EXPECT_LT(t0, kSlack);
  EXPECT_EQ(dtr[2].value, 1);
  EXPECT_NEAR(static_cast<double>(dtr[2].at - t0), static_cast<double>(kPause), kSlack);

  // The six bytes after the second pause, back to back at 1200 baud 8N1 (each from the time it
  // started on the wire).
  std::vector<LineEvent> bytes = events_of(modem, LineEvent::kTxd);
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(modem.received(), c.command);
  EXPECT_NEAR(static_cast<double>(bytes[0].at - t0), static_cast<double>(2 * kPause), kSlack);
  for (size_t i = 1; i < bytes.size(); ++i) EXPECT_EQ(bytes[i].at - bytes[i - 1].at, kChar);
  EXPECT_TRUE(framing_errors(modem).empty());

  // The third pause begins once the last byte is in the THR, while the fifth goes out.
  EXPECT_EQ(dtr[3].value, 0);
  EXPECT_NEAR(static_cast<double>(dtr[3].at - bytes[4].at), static_cast<double>(kPause), kSlack);
  std::vector<LineEvent> rts = events_of(modem, LineEvent::kRts);
  ASSERT_EQ(rts.size(), 2u);
  EXPECT_EQ(rts[1].value, 0);
  // port_close: MCR 0 a few accesses after the last set_dtr.
  EXPECT_LT(rts[1].at - dtr[3].at, 10 * zed::sim::Board::kAccessTime);

  EXPECT_EQ(modem.off_hook(), c.off_hook);
  EXPECT_EQ(modem.sent(), std::string(c.command).insert(5, "\r\nOK\r\n"));
  // The driver's handler took the modem's echo and reply, though nobody reads them; on a line
  // the card is not wired to nothing comes in, and the card's own line stays masked.
  EXPECT_EQ(ring_contents(), c.irq_wired ? modem.sent() : "");

  EXPECT_EQ(pc.uart(c.com).registers().mcr, 0);
  expect_restored(before, picture(pc, c.com, c.irq));
  EXPECT_EQ(pc.unexpected_interrupts(), 0u);
  for (int other = 1; other <= 4; ++other) {
    if (other == c.com) continue;
    EXPECT_TRUE(saw_nothing(pc.modem(other))) << "COM" << other;
  }
}

constexpr char kOffhook[] = "                         Offhook command sent.";
constexpr char kOnhook[] = "                         Onhook command sent.";
// The program's own IRQs for COM3 and COM4 (5 and 7) are not the lines a PC wires them to.
const SendingCase kSendingCases[] = {
    {"COM2", 2, 3, true, "ATH1\r\n", kOffhook, true},
    {"X COM2", 2, 3, true, "ATH0\r\n", kOnhook, false},
    {"com1", 1, 4, true, "ATH1\r\n", kOffhook, true},
    {"COM3 x", 3, 5, false, "ATH0\r\n", kOnhook, false},
    {"COM4", 4, 7, false, "ATH1\r\n", kOffhook, true},
    {"H2E8 I3", 4, 3, true, "ATH1\r\n", kOffhook, true},
    {"1000 I4", 3, 4, true, "ATH1\r\n", kOffhook, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SendingRoad, ::testing::ValuesIn(kSendingCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.arguments; *p; ++p) {
                             name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST_F(ProgramRun, CarrierRoadSendsNothingAndLeavesDtrUp) {
  SimulatedPc pc(clock, Scenario::kCarrier);
  const PortPicture before = picture(pc, 2, 3);
  ASSERT_EQ(run(pc, "COM2"), 0);

  EXPECT_EQ(row(5).substr(0, 57), "                     Carrier detected -- no command sent!");
  EXPECT_EQ(row(6).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(console.screen().cursor_row(), 7);

  const zed::sim::Modem& modem = pc.modem(2);
  EXPECT_EQ(modem.received(), "");
  EXPECT_TRUE(framing_errors(modem).empty());
  for (const LineEvent& e : events_of(modem, LineEvent::kDtr)) EXPECT_EQ(e.value, 1);
  EXPECT_TRUE(modem.dtr());
  EXPECT_TRUE(modem.carrier());
  EXPECT_EQ(pc.uart(2).registers().mcr, zed::sim::kCallMcr);
  expect_restored(before, picture(pc, 2, 3));
  EXPECT_LT(clock.now(), kSlack) << "no pause on the carrier road";
  EXPECT_EQ(pc.unexpected_interrupts(), 0u);
  EXPECT_EQ(captured([&](std::FILE* out) { pc.write_reports(out); }),
            "The simulated modem on COM2 (0x2F8, IRQ 3), 1200 baud 8N1:\n"
            "     0.000 s  off hook (line busy)\n"
            "     0.000 s  carrier up (in a call)\n"
            "     0.000 s  DTR high, RTS high\n"
            "  nothing sent: carrier present\n"
            "  At the end: off hook (line busy), carrier up\n");
}

// The empty bus reads FF everywhere, a carrier in the MSR too; the LCR's FF, not the 03 just
// written, tells that no UART is there.
TEST_F(ProgramRun, AddressWithoutAUartSaysSoAndSendsNothing) {
  SimulatedPc pc(clock, Scenario::kIdle);
  ASSERT_EQ(run(pc, "H300 I5"), 1);
  EXPECT_EQ(row(5).substr(0, 68),
            "                     No UART answers at port 300 -- no command sent!");
  for (int com = 1; com <= 4; ++com) EXPECT_TRUE(saw_nothing(pc.modem(com)));
  EXPECT_EQ(pc.pic().imr(), zed::sim::kBiosPicMask);
  EXPECT_EQ(captured([&](std::FILE* out) { pc.write_reports(out); }),
            "No UART of the simulated PC was used: no modem saw anything.\n");
}

TEST_F(ProgramRun, KeyInAPauseShortensItAndEveryPauseAfter) {
  SimulatedPc pc(clock, Scenario::kIdle);
  keys.press(kSecond / 4, ' ');
  ASSERT_EQ(run(pc, "COM2"), 0);
  pc.run_until(clock.now() + kSecond);  // what was still in the UART goes out
  EXPECT_EQ(row(6).substr(0, 46), "                         Offhook command sent.");

  const zed::sim::Modem& modem = pc.modem(2);
  std::vector<LineEvent> dtr = events_of(modem, LineEvent::kDtr);
  ASSERT_EQ(dtr.size(), 4u);
  EXPECT_NEAR(static_cast<double>(dtr[2].at), static_cast<double>(kSecond / 4), kSlack);
  std::vector<LineEvent> bytes = events_of(modem, LineEvent::kTxd);
  ASSERT_FALSE(bytes.empty());
  EXPECT_NEAR(static_cast<double>(bytes[0].at), static_cast<double>(dtr[2].at), kSlack);
  // No third pause either: DTR drops right behind the command, but close lets the last bytes
  // leave at 1200 baud before it puts the old divisor back, so the command still arrives whole.
  EXPECT_EQ(modem.received(), "ATH1\r\n");
  EXPECT_TRUE(framing_errors(modem).empty());
  EXPECT_TRUE(modem.off_hook());
  std::string report = captured([&](std::FILE* out) { pc.write_report(out, 2); });
  EXPECT_NE(report.find("At the end: off hook (line busy)\n"), std::string::npos) << report;
}

TEST_F(ProgramRun, ReportTellsWhatTheModemSaw) {
  SimulatedPc pc(clock, Scenario::kIdle);
  ASSERT_EQ(run(pc, "COM2"), 0);
  EXPECT_EQ(captured([&](std::FILE* out) { pc.write_reports(out); }),
            "The simulated modem on COM2 (0x2F8, IRQ 3), 1200 baud 8N1:\n"
            "     0.000 s  DTR high, RTS high\n"
            "     0.000 s  DTR low\n"
            "     0.988 s  DTR high\n"
            "     1.977 s  received \"ATH1<CR><LF>\"\n"
            "     2.019 s  off hook (line busy)\n"
            "     2.027 s  replied \"<CR><LF>OK<CR><LF>\"\n"
            "     2.999 s  DTR low, RTS low\n"
            "  answered OK\n"
            "  At the end: off hook (line busy)\n");
}

}  // namespace

namespace {

// The simulated PC with a call that connects at `at`, after the program tested the carrier.
class CallConnectsAt final : public zed::host::Machine {
 public:
  CallConnectsAt(SimulatedPc& pc, const zed::host::Clock& clock, Nanos at)
      : pc_(pc), clock_(clock), at_(at) {}

  uint8_t in(uint16_t port) override {
    connect_when_due();
    return pc_.in(port);
  }
  void out(uint16_t port, uint8_t value) override {
    connect_when_due();
    pc_.out(port, value);
  }
  FarAddress get_vector(uint8_t number) override { return pc_.get_vector(number); }
  void set_vector(uint8_t number, FarAddress handler) override { pc_.set_vector(number, handler); }
  void interrupts_off() override { pc_.interrupts_off(); }
  void interrupts_on() override { pc_.interrupts_on(); }
  Nanos next_event() const override {
    const Nanos next = pc_.next_event();
    return connected_ || next < at_ ? next : at_;
  }
  void service() override {
    connect_when_due();
    pc_.service();
  }

 private:
  void connect_when_due() {
    if (connected_ || clock_.now() < at_) return;
    connected_ = true;
    pc_.modem(2).start_call(clock_.now());
  }

  SimulatedPc& pc_;
  const zed::host::Clock& clock_;
  Nanos at_;
  bool connected_ = false;
};

TEST_F(ProgramRun, ACallThatConnectsAfterTheCarrierTestIsNotSeenButTheAccountShowsIt) {
  struct Case {
    zed::sim::ModemProfile profile;
    const char* tail;  // what the account ends with
  };
  const Case cases[] = {
      // The command reaches the caller as data: no answer, and the call goes on.
      {zed::sim::ModemProfile::kHayes,
       "     2.999 s  DTR low, RTS low\n"
       "  no answer\n"
       "  At the end: off hook (line busy), carrier up\n"},
      // A modem set to hang up when DTR drops ends the call at the final drop.
      {zed::sim::ModemProfile::kHangUpOnDtr,
       "     2.999 s  on hook\n"
       "     2.999 s  carrier down\n"
       "     2.999 s  RTS low\n"
       "  no answer\n"
       "  At the end: on hook\n"},
  };
  for (const Case& c : cases) {
    clock.set(0);
    SimulatedPc pc(clock, Scenario::kIdle, c.profile);
    CallConnectsAt machine(pc, clock, 3 * kSecond / 2);
    zed::host::install_machine(&machine);
    ASSERT_EQ(zed::host::run_program(console, "COM2"), 0);
    EXPECT_EQ(row(6).substr(0, 46), kOffhook);
    EXPECT_EQ(pc.modem(2).received(), "ATH1\r\n");
    const std::string report = captured([&](std::FILE* out) { pc.write_report(out, 2); });
    EXPECT_NE(report.find("     1.500 s  carrier up (in a call)\n"), std::string::npos) << report;
    ASSERT_GE(report.size(), std::string(c.tail).size());
    EXPECT_EQ(report.substr(report.size() - std::string(c.tail).size()), c.tail) << report;
  }
}

}  // namespace

namespace {

TEST_F(ProgramRun, AModemThatNeverStopsSendingNeitherStretchesTheRunNorTheAccount) {
  SimulatedPc pc(clock, Scenario::kIdle);
  pc.modem(2).start_bulk(UINT32_MAX, 0);
  ASSERT_EQ(run(pc, "COM2"), 0);
  EXPECT_LT(clock.now(), 3 * kPause + kSecond / 10);
  EXPECT_EQ(pc.modem(2).received(), "ATH1\r\n");
  const std::string report = captured([&](std::FILE* out) { pc.write_report(out, 2); });
  size_t lines = 0;
  for (char c : report) lines += c == '\n';
  EXPECT_LE(lines, 24u + 4u) << report;
  EXPECT_NE(report.find("bytes more"), std::string::npos) << report;
  // The modem's own answer goes out ahead of its load.
  EXPECT_NE(report.find("  answered OK\n  At the end: off hook (line busy)\n"), std::string::npos)
      << report;
}

}  // namespace
