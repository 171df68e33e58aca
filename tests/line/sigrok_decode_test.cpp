// The waveform file read back by a real logic-analyser decoder (sigrok's): every byte of every
// road of the program on the simulated PC, the DTR edges where the hook sequence puts them,
// and the driver's own bytes at rates from 300 to 115200 baud.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_frame.h"
#include "platform/line/line_record.h"
#include "platform/line/line_waveform.h"
#include "platform/posix/home.h"
#include "platform/program/home.h"
#include "platform/program/one_run.h"
#include "platform/program/options.h"
#include "platform/sim/board.h"
#include "platform/sim/pc.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/uart_line.h"
#include "serial/port.h"
#include "sigrok.h"
#include "virtual_console.h"

namespace {

using zed::host::Nanos;
using zed::line::LineEvent;
using zed::line::LineRecord;
using zed::line::VcdTimes;
using zed::test::VcdFile;

constexpr uint64_t kMsInUs = 1000;
// wait_seconds(1), in microseconds: 18 ticks of the PC timer.
const uint64_t kPauseUs = zed::host::ticks_to_nanos(18) / 1000;

struct RoadCase {
  const char* name;
  std::vector<const char*> args;
  const char* command;  // what reaches the modem on TXD
  const char* answer;   // what comes back on RXD: the echo, then the result code
  bool final_drop;      // DTR drops after the command
};
void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << c.name;
}

class RoadReadBack : public ::testing::TestWithParam<RoadCase> {
 protected:
  void SetUp() override { ZED_NEED_SIGROK(); }
};

TEST_P(RoadReadBack, DecoderReadsEveryByteAndDtrEdgesSitWhereTheSequencePutsThem) {
  const RoadCase& c = GetParam();
  // The zed program's own steps on virtual time; the file is drawn from the home's record.
  std::vector<const char*> args = c.args;
  args.insert(args.begin(), "zed");
  zed::program::HostOptions options;
  ASSERT_TRUE(
      zed::program::parse_host_options(static_cast<int>(args.size()), args.data(), options).ok);
  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  std::string error;
  std::unique_ptr<zed::program::Home> machine = zed::posix::make_home(options, clock, error);
  const int code = zed::program::run_on(options, machine.get(), console);
  std::FILE* err = std::fopen("/dev/null", "w");
  zed::program::finish_run(options, machine.get(), code, err, "zed",
                           zed::host::posix::locale_charset());
  std::fclose(err);
  ASSERT_NE(machine->line_record(), nullptr);
  const LineRecord& record = *machine->line_record();
  const VcdFile vcd(record, machine->line_times());

  // The modem holds CTS and DSR up from the start.
  const zed::line::LineWaveform wave = zed::line::line_waveform(record);
  EXPECT_TRUE(wave.initial[zed::line::kWireCts] && wave.changes[zed::line::kWireCts].empty());
  EXPECT_TRUE(wave.initial[zed::line::kWireDsr] && wave.changes[zed::line::kWireDsr].empty());

  const zed::test::ReadBack back = zed::test::read_back(vcd.path(), 1200);
  EXPECT_EQ(back.txd, c.command);
  EXPECT_EQ(back.rxd, c.answer);

  if (c.command[0] == '\0') {
    EXPECT_TRUE(back.dtr.empty());  // the carrier road leaves DTR alone
    return;
  }
  // port_open raises DTR, the sequence drops it at once, raises it one pause later, and drops
  // it one pause after the last byte went into the UART (when the byte before it started on
  // the wire), with the whole command gone by then.
  const std::vector<uint64_t>& dtr = back.dtr;
  ASSERT_EQ(dtr.size(), c.final_drop ? 4u : 3u);
  EXPECT_LT(dtr[1], 1 * kMsInUs);
  EXPECT_NEAR(static_cast<double>(dtr[2] - dtr[1]), static_cast<double>(kPauseUs), kMsInUs);
  if (!c.final_drop) return;
  std::vector<uint64_t> starts;
  for (const LineEvent& e : record.events()) {
    if (e.kind == LineEvent::kTxd) starts.push_back((e.at - record.start_time()) / 1000);
  }
  ASSERT_EQ(starts.size(), 6u);
  const uint64_t char_us = zed::line::character_time(zed::line::kFrame1200_8N1) / 1000;
  EXPECT_GT(dtr[3], starts[5] + char_us);
  EXPECT_NEAR(static_cast<double>(dtr[3] - starts[4]), static_cast<double>(kPauseUs), kMsInUs);
}

// The modem echoes each byte; it answers once the CR has come, before the LF's echo.
const RoadCase kRoads[] = {
    {"OffHook", {"COM2"}, "ATH1\r\n", "ATH1\r\r\nOK\r\n\n", true},
    {"OnHook", {"X", "COM2"}, "ATH0\r\n", "ATH0\r\r\nOK\r\n\n", true},
    {"Carrier", {"--carrier", "COM2"}, "", "", false},
    {"ErrorModem", {"--modem=error", "COM2"}, "ATH1\r\n", "ATH1\r\r\nERROR\r\n\n", true},
    {"SilentModem", {"--modem=silent", "COM2"}, "ATH1\r\n", "", true},
    {"KeepDtr", {"--keep-dtr", "COM2"}, "ATH1\r\n", "ATH1\r\r\nOK\r\n\n", false},
};
INSTANTIATE_TEST_SUITE_P(Roads, RoadReadBack, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// A far side that notes what the UART does into a line record, as the homes' lines do.
class RecordingLine final : public zed::sim::UartLine {
 public:
  explicit RecordingLine(LineRecord& record) : record_(record) {}
  void settings_changed(uint16_t divisor, uint8_t lcr, Nanos now) override {
    constexpr uint8_t kDlab = 0x80;
    if (!(lcr & kDlab)) record_.note_frame(now, divisor, lcr);
  }
  void control_changed(uint8_t mcr, Nanos now) override {
    record_.note(now, LineEvent::kDtr, mcr & 0x01);
    record_.note(now, LineEvent::kRts, (mcr >> 1) & 0x01);
  }
  uint8_t status_inputs(Nanos) override { return zed::sim::line_input::kCts; }
  void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, Nanos now) override {
    record_.note(now - zed::line::character_time(zed::line::LineFrame{divisor, lcr}),
                 LineEvent::kTxd, byte);
  }
  bool receive(Nanos, zed::sim::ReceivedCharacter&) override { return false; }

 private:
  LineRecord& record_;
};

class RateReadBack : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { ZED_NEED_SIGROK(); }
};

TEST_P(RateReadBack, DecoderReadsTheDriversBytesAtItsRate) {
  const int32_t baud = GetParam();
  const std::string text = "ATH1\r\n\x55\xAA\x00\xFF";
  zed::host::VirtualClock clock;
  LineRecord record;
  RecordingLine line(record);
  zed::sim::Board board(clock);
  zed::sim::Uart8250 uart(clock, 0x3F8, 4, line, zed::sim::kDosModeSetup);
  board.plug(uart);
  zed::host::install_machine(&board);
  zed::port_state_reset();
  zed::set_carrier_watch(0);
  zed::port_open(1, 4, 8, 0, baud, 0);
  for (char ch : text) zed::tx_byte(static_cast<uint8_t>(ch));
  board.run_until(clock.now() + 20 * zed::line::character_time(uart.frame()));
  zed::port_close();
  zed::host::install_machine(nullptr);

  const VcdFile vcd(record, VcdTimes::kSimulated);
  EXPECT_EQ(zed::test::read_back(vcd.path(), baud).txd, text);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateReadBack, ::testing::Values(300, 2400, 9600, 115200),
                         [](const auto& info) { return "b" + std::to_string(info.param); });

}  // namespace
