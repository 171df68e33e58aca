// A UART whose registers (base to base + 6, modulo 65536) would cover the 8259 at 0x20-0x21 is
// refused on the host homes: one line on standard error and exit status 2, before any device
// is opened or anything drawn. Every other base is the driver's business, as on DOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdio>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/port_placement.h"
#include "platform/posix/program.h"
#include "platform/sim/pc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using zed::posix::refused_port;

TEST(PortRefusal, EveryBaseWhoseRegistersCoverThe8259AndNoOther) {
  const struct {
    const char* tail;
    bool refused;
  } cases[] = {
      {"H019 I3", false},                       // 019 .. 01F: just below
      {"H01A I3", true},                        // 01A .. 020: the MSR on the command port
      {"H01B I3", true},   {"H020 I3", true},   // RBR on the command port, IER on the mask
      {"H021 I3", true},   {"H022 I3", false},  // 022 .. 028: just above
      {"25 I3", false},    {"26 I3", true},    {"33 I3", true},
      {"34 I3", false},    {"-1 I3", false},  // FFFF, 0000 .. 0005: wraps, but stays below the 8259
      {"-6 I3", false},    {"COM2", false},    {"", false},  // the help screen uses no port
      {"H01A", false},                                       // no IRQ: the help screen again
      {"H01A X", false},                                     // likewise
      {"X H01A I5", true},  // the letter X anywhere changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(!refused_port(c.tail).empty(), c.refused) << refused_port(c.tail);
  }
  EXPECT_EQ(refused_port("H01A I3"),
            "no UART can sit at port 01A: its registers 01A to 020 would cover the 8259 "
            "interrupt controller at 020 and 021");
}

// On the simulated PC a base among another UART's registers is refused as well: the driver's
// writes would reach that UART, whose modem may be in a call.
TEST(PortRefusal, OnTheSimulatedPcABaseAmongAnotherUartsRegisters) {
  const struct {
    const char* tail;
    bool refused;
  } cases[] = {
      {"H2F1 I3", false},                      // 2F1 .. 2F7: just below COM2
      {"H2F2 I3", true},                       // 2F2 .. 2F8: the MSR on COM2's THR
      {"H2F4 I3", true},                       // the MCR on COM2's THR: a byte to its modem
      {"H2F8 I3", false},                      // COM2 itself
      {"H2F9 I3", true},                       // the LCR on COM2's MCR: its DTR
      {"762 I3", true},                        // 2FA
      {"H2FF I3", true},  {"H300 I3", false},  // just above COM2
      {"H2E2 I3", true},  {"H3F5 I3", true},  {"H3EF I3", true}, {"-1 I3", false}, {"COM4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(!refused_port(c.tail, true).empty(), c.refused) << refused_port(c.tail, true);
    // With a device, its UART is the only one: nothing of the sort to refuse.
    EXPECT_EQ(refused_port(c.tail, false), "");
  }
  EXPECT_EQ(refused_port("H2F9 I3", true),
            "no UART can sit at port 2F9 on the simulated PC: its registers 2F9 to 2FF would fall "
            "on COM2's at 2F8 to 2FF");
}

// Every base around the four UARTs, with every modem in a call: the ones the host lets run
// send nothing down any line, and leave every other UART's registers as the program in the
// call set them (a write that lands on a neighbour's THR sends it a byte; on its LCR or MCR it
// changes the call's speed or drops OUT2 or DTR).
TEST(PortRefusal, NoBaseTheSimulatedPcRunsDisturbsACall) {
  using zed::host::LineEvent;
  int ran = 0;
  for (unsigned base = 0x2D0; base <= 0x410; ++base) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "H%03X I3", base);
    if (!refused_port(tail, true).empty()) continue;
    SCOPED_TRACE(tail);
    ++ran;
    zed::host::VirtualClock clock;
    zed::host::ScriptedKeyboard keys{clock};
    zed::host::NullRenderer output;
    zed::host::HostConsole console{clock, keys, output};
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kCarrier);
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

int run(std::vector<const char*> args) {
  args.insert(args.begin(), "zed");
  return zed::posix::run_zed(static_cast<int>(args.size()), args.data());
}

TEST(PortRefusal, TheProgramEndsWithStatusTwoBeforeOpeningOrDrawing) {
  const std::vector<std::vector<const char*>> cases = {
      {"H020", "I3"},
      {"--carrier", "26", "I4"},
      // The device is never opened: its path would give a message of its own.
      {"--device", "/nonexistent/zed-tty", "H01A", "I3"},
      {"--device", "/nonexistent/zed-tty", "--trace", "33", "I3", "X"},
      {"--carrier", "H2F4", "I3"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    CaptureStdout();
    CaptureStderr();
    const int status = run(args);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("zed: no UART can sit at port ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
