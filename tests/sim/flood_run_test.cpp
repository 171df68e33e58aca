// A whole run of the program while the modem on the port sends without pause, from before the
// port is opened to after it is closed. The hook sequence keeps its timing to the
// microsecond, the command arrives whole, and nothing grows with the flood beyond the line
// record's bound (past it, bytes are counted): the ring refuses what does not fit and the UART
// loses what the handler never takes (overrun), both counted. Virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/host/trace.h"
#include "platform/sim/modem.h"
#include "platform/sim/pc.h"
#include "serial/port.h"
#include "virtual_console.h"

namespace {

using zed::host::Nanos;
using zed::line::LineEvent;

struct Outcome {
  int code = -1;
  std::string result_row;
  std::vector<LineEvent> record;
  uint64_t filler_kept = 0;
  uint64_t filler_counted = 0;  // past the record's room
  std::string received;
  uint64_t bulk_sent = 0;
  uint64_t overruns = 0;  // during the run
  uint64_t trace_lines = 0;
  Nanos ended = 0;
};

// One run of `arguments` on a fresh simulated PC; with `flood` the modem on `com` starts
// sending at t = 0 and never stops. With `trace` the machine is traced into a counter.
Outcome run(const char* arguments, int com, bool flood, bool trace = false) {
  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
  if (flood) pc.modem(com).start_bulk(UINT32_MAX, 0);
  Outcome r;
  zed::host::TraceLog log(clock, [&](const std::string&) { ++r.trace_lines; });
  zed::host::TracingMachine tracing(pc, log);
  for (const zed::sim::ComPort& port : zed::sim::kComPortTable) tracing.name_uart(port.base);
  zed::host::install_machine(trace ? static_cast<zed::host::Machine*>(&tracing) : &pc);
  r.code = zed::host::run_program(console, arguments);
  zed::host::install_machine(nullptr);
  r.ended = clock.now();
  r.overruns = pc.uart(com).overruns();
  pc.run_until(clock.now() + zed::host::kSecond);  // the last bytes reach the modem
  log.flush();
  r.result_row = console.screen().row_text(6);
  const zed::sim::Modem& modem = pc.modem(com);
  r.record = modem.record().events();
  r.filler_counted = modem.record().rxd_not_kept();
  for (const LineEvent& e : r.record) {
    r.filler_kept += e.kind == LineEvent::kRxd && (e.flags & LineEvent::kFiller);
  }
  r.received = modem.received();
  r.bulk_sent = modem.bulk_sent();
  return r;
}

// A few dozen bus cycles: what the handler's accesses add to a step.
constexpr double kSlack = 50000.0;

// What the program made happen on the line, without what the modem sent of its own.
std::vector<LineEvent> program_side(const std::vector<LineEvent>& record) {
  std::vector<LineEvent> out;
  for (const LineEvent& e : record) {
    if (e.kind != LineEvent::kRxd) out.push_back(e);
  }
  return out;
}

struct FloodCase {
  const char* arguments;
  int com;
  bool handler_takes;  // the card's IRQ is the one the program hooks
  const char* command;
};

void PrintTo(const FloodCase& c, std::ostream* os) {
  *os << '"' << c.arguments << '"';
}

class FloodedRun : public ::testing::TestWithParam<FloodCase> {};

TEST_P(FloodedRun, KeepsItsTimingAndGrowsNothing) {
  const FloodCase& c = GetParam();
  const Outcome quiet = run(c.arguments, c.com, false);
  const Outcome flooded = run(c.arguments, c.com, true);

  EXPECT_EQ(flooded.code, 0);
  EXPECT_EQ(flooded.result_row, quiet.result_row);
  EXPECT_EQ(flooded.received, c.command);
  // What the program did (the lines, the bytes it sent) happened at the same times, give or
  // take the handler's accesses; the modem's own echo and reply wait for the bulk character
  // on its wire. Every bulk byte is in the record or in its count, and nothing else is new.
  EXPECT_EQ(flooded.filler_kept + flooded.filler_counted, flooded.bulk_sent);
  EXPECT_EQ(flooded.record.size() - flooded.filler_kept, quiet.record.size());
  EXPECT_LE(flooded.record.size(), 3 * zed::line::LineRecord::kDefaultCapacity);
  const std::vector<LineEvent> ours = program_side(flooded.record);
  const std::vector<LineEvent> reference = program_side(quiet.record);
  ASSERT_EQ(ours.size(), reference.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].kind, reference[i].kind) << i;
    EXPECT_EQ(ours[i].value, reference[i].value) << i;
    EXPECT_NEAR(static_cast<double>(ours[i].at), static_cast<double>(reference[i].at), kSlack) << i;
  }
  EXPECT_NEAR(static_cast<double>(flooded.ended), static_cast<double>(quiet.ended), kSlack);

  // Three seconds of 1200 baud back to back: about 360 characters, each taken or lost.
  EXPECT_GT(flooded.bulk_sent, 340u);
  if (c.handler_takes) {
    EXPECT_LT(flooded.overruns, 10u);
  } else {
    EXPECT_GT(flooded.overruns, 300u);  // nothing reads RBR: an 8250 overruns
  }
}

const FloodCase kFloodCases[] = {
    {"COM2", 2, true, "ATH1\r\n"},
    {"X COM2", 2, true, "ATH0\r\n"},
    {"COM4", 4, false, "ATH1\r\n"},  // IRQ 7, the card is wired to 3
};
INSTANTIATE_TEST_SUITE_P(Cases, FloodedRun, ::testing::ValuesIn(kFloodCases),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           std::string name;
                           for (const char* p = info.param.arguments; *p; ++p) {
                             name += *p == ' ' ? '_' : *p;
                           }
                           return name;
                         });

TEST(FloodedTrace, WritesEachByteOnceAndKeepsNone) {
  const Outcome quiet = run("COM2", 2, false, true);
  const Outcome flooded = run("COM2", 2, true, true);
  EXPECT_EQ(flooded.code, 0);
  // A handful of lines per byte the handler took, streamed as they come.
  const uint64_t extra = flooded.trace_lines - quiet.trace_lines;
  EXPECT_GT(extra, flooded.bulk_sent);
  EXPECT_LT(extra, 8 * flooded.bulk_sent);
}

}  // namespace
