// Where a UART may sit, one rule for every home (serial/port.h, port_placement): no register of
// the driver's (base to base + 6, modulo 65536) on the PC's system board (000 to 0FF) or among
// another UART's eight without being its base, and never IRQ 1. The zed program asks it before
// any device is opened or anything drawn (one line on standard error, exit status 2); the
// hook utility asks it again before it opens the port and writes a refusal on row 4 above the
// help screen's prompt, as ZED.COM shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdio>

#include "placement_table.h"
#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/program.h"
#include "platform/program/device_home.h"
#include "platform/program/port_placement.h"
#include "platform/sim/pc.h"
#include "virtual_console.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using zed::Placement;
using zed::placement::kPlacementCases;
using zed::placement::PlacementCase;
using zed::program::refused_port;

// The rule's verdict on `machine`'s bus (null: no other UART, as beside a device).
Placement verdict_on(zed::host::Machine* machine, const std::string& tail) {
  uint16_t base = 0;
  int irq = 0;
  if (!zed::program::port_named_by(tail, base, irq)) return Placement::kSound;
  zed::host::install_machine(machine);
  const Placement p =
      zed::port_placement(static_cast<int16_t>(base), static_cast<int16_t>(irq)).verdict;
  zed::host::install_machine(nullptr);
  return p;
}

TEST(PlacementTable, TheRuleOnTheSimulatedPcAndBesideADevice) {
  zed::host::VirtualClock clock;
  zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
  for (const PlacementCase& c : kPlacementCases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(verdict_on(&pc, c.tail), c.on_sim);
    EXPECT_EQ(verdict_on(nullptr, c.tail), c.on_device);
    EXPECT_EQ(refused_port(c.tail, &pc).empty(), c.on_sim == Placement::kSound)
        << refused_port(c.tail, &pc);
    EXPECT_EQ(refused_port(c.tail, nullptr).empty(), c.on_device == Placement::kSound)
        << refused_port(c.tail, nullptr);
  }
}

int run(std::vector<const char*> args) {
  args.insert(args.begin(), "zed");
  return zed::posix::run_zed(static_cast<int>(args.size()), args.data());
}

struct Ended {
  int status;
  std::string out;
  std::string err;
};

Ended run_captured(const std::vector<const char*>& args) {
  CaptureStdout();
  CaptureStderr();
  const int status = run(args);
  const std::string out = GetCapturedStdout();
  return Ended{status, out, GetCapturedStderr()};
}

// The whole program: a refused port ends it with status 2 and one line before anything is
// drawn or opened; the device's path, which does not exist, shows that it was never opened.
TEST(PlacementTable, TheProgramRefusesBeforeOpeningOrDrawing) {
  for (const PlacementCase& c : kPlacementCases) {
    if (!c.names_port) continue;
    SCOPED_TRACE(c.tail);
    if (c.on_sim != Placement::kSound) {
      const Ended e = run_captured({"--carrier", c.tail});
      EXPECT_EQ(e.status, 2);
      EXPECT_EQ(e.out, "");
      EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
      EXPECT_EQ(e.err.rfind("zed: ", 0), 0u) << e.err;
    }
    const Ended e = run_captured({"--device", "/nonexistent/zed-tty", c.tail});
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << e.err;
    if (c.on_device != Placement::kSound) {
      EXPECT_EQ(e.status, 2);
      EXPECT_EQ(e.err.find("/nonexistent/zed-tty"), std::string::npos) << e.err;
    } else {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.err.rfind("zed: /nonexistent/zed-tty: ", 0), 0u) << e.err;
    }
  }
}

TEST(PortRefusal, EachLineNamesTheBaseItsRegistersAndWhatTheyFallOn) {
  zed::host::VirtualClock clock;
  zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
  const struct {
    const char* tail;
    const char* line;
  } cases[] = {
      {"H01A I3",
       "no UART can sit at port 01A: its registers 01A to 020 would cover the 8259 interrupt "
       "controller at 020 and 021"},
      {"H040 I4",
       "no UART can sit at port 040: its registers 040 to 046 would fall on the PC's system "
       "board (000 to 0FF), where no serial card decodes"},
      {"-1 I4",
       "no UART can sit at port FFFF: its registers FFFF to 005 would fall on the PC's system "
       "board (000 to 0FF), where no serial card decodes"},
      {"H2F9 I3",
       "no UART can sit at port 2F9: its registers 2F9 to 2FF would fall on COM2's at 2F8 to "
       "2FF"},
      {"COM1 I1",
       "IRQ 1 is the keyboard's line: no serial card can use it, and a handler on its vector "
       "would leave the keyboard dead"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused_port(c.tail, &pc), c.line);
}

// The hook utility itself, as ZED.COM runs it: the refusal on row 4 in 7 on 0, the prompt on
// row 5, the help after a key, exit code 0, and no port or vector touched.
TEST(PortRefusal, TheUtilityWritesItsRefusalOnRowFourAboveThePrompt) {
  const struct {
    const char* tail;
    const char* line;
  } cases[] = {
      {"H040 I4", " Port 040 is on the PC's system board: no serial card sits there."},
      {"H01A I4", " Port 01A is on the PC's system board: no serial card sits there."},
      {"-1 I4", " Port FFFF is on the PC's system board: no serial card sits there."},
      {"H3F9 I4", " Port 3F9 would fall on the registers of the UART at 3F8."},
      {"H2E2 I3", " Port 2E2 would fall on the registers of the UART at 2E8."},
      {"COM1 I1", " IRQ 1 is the keyboard's line."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    zed::testing_console::VirtualConsole vc;
    auto& [clock, keys, output, console] = vc;
    keys.press(zed::host::kSecond, 'k');
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kCarrier);
    const zed::sim::SimulatedPc before(clock, zed::sim::Scenario::kCarrier);
    zed::host::install_machine(&pc);
    EXPECT_EQ(zed::host::run_program(console, c.tail), 0);
    zed::host::install_machine(nullptr);
    const zed::host::Screen& screen = console.screen();
    EXPECT_EQ(screen.row_text(4), c.line + std::string(80 - std::string(c.line).size(), ' '));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(screen.cell(4, col).attr, 0x07) << col;
    EXPECT_EQ(screen.row_text(5).substr(0, 39), " Calling syntax:   ZED <PORT> <IRQ> <X>");
    for (int com = 1; com <= zed::sim::kComPorts; ++com) {
      for (const zed::line::LineEvent& e : pc.modem(com).record().events()) {
        EXPECT_NE(e.kind, zed::line::LineEvent::kTxd);
      }
      EXPECT_EQ(pc.uart(com).registers().mcr, before.uart(com).registers().mcr);
      EXPECT_EQ(pc.uart(com).registers().ier, before.uart(com).registers().ier);
    }
    EXPECT_EQ(pc.pic().imr(), before.pic().imr());
  }
}

// Every base around the four UARTs, with every modem in a call: the ones the rule lets run
// send nothing down any line, and leave every other UART's registers as the program in the
// call set them (a write that lands on a neighbour's THR sends it a byte; on its LCR or MCR it
// changes the call's speed or drops OUT2 or DTR).
TEST(PortRefusal, NoBaseTheSimulatedPcRunsDisturbsACall) {
  using zed::line::LineEvent;
  int ran = 0;
  for (unsigned base = 0x2D0; base <= 0x410; ++base) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "H%03X I3", base);
    zed::testing_console::VirtualConsole vc;
    auto& [clock, keys, output, console] = vc;
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kCarrier);
    if (!refused_port(tail, &pc).empty()) continue;
    SCOPED_TRACE(tail);
    ++ran;
    const zed::sim::SimulatedPc before(clock, zed::sim::Scenario::kCarrier);
    zed::host::install_machine(&pc);
    zed::host::run_program(console, tail);
    zed::host::install_machine(nullptr);
    for (int com = 1; com <= zed::sim::kComPorts; ++com) {
      SCOPED_TRACE(com);
      for (const LineEvent& e : pc.modem(com).record().events()) {
        EXPECT_NE(e.kind, LineEvent::kTxd) << "a byte reached the modem at " << e.at;
      }
      EXPECT_TRUE(pc.modem(com).carrier() && pc.modem(com).off_hook());
      if (zed::sim::kComPortTable[com - 1].base == base) continue;
      const auto& now = pc.uart(com).registers();
      const auto& then = before.uart(com).registers();
      EXPECT_EQ(now.lcr, then.lcr);
      EXPECT_EQ(now.divisor, then.divisor);
      EXPECT_EQ(now.mcr, then.mcr);
      EXPECT_EQ(now.ier, then.ier);
    }
  }
  EXPECT_GT(ran, 200);
}

}  // namespace
