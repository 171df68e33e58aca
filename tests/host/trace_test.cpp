// --trace: what the timeline says, line for line, for a few accesses in front of a small
// machine; a poll loop shows twice and then as a count.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/host/trace.h"
#include "platform/sim/pc.h"
#include "virtual_console.h"

namespace zed::host {
namespace {

// Every port reads its own low byte; each access takes a microsecond.
class EchoMachine final : public Machine {
 public:
  explicit EchoMachine(VirtualClock& clock) : clock_(clock) {}
  uint8_t in(uint16_t port) override {
    clock_.spend(1000);
    return static_cast<uint8_t>(port);
  }
  void out(uint16_t, uint8_t) override { clock_.spend(1000); }
  FarAddress get_vector(uint8_t) override { return FarAddress{0x0B, 0xF000}; }
  void set_vector(uint8_t, FarAddress) override {}

 private:
  VirtualClock& clock_;
};

class Trace : public ::testing::Test {
 protected:
  Trace()
      : log_(clock_, [this](const std::string& line) { text_ += line; }), tracing_(echo_, log_) {
    tracing_.name_uart(0x2F8);
  }

  VirtualClock clock_;
  EchoMachine echo_{clock_};
  std::string text_;
  TraceLog log_;
  TracingMachine tracing_;
};

TEST_F(Trace, NamesRegistersByTheDivisorLatch) {
  tracing_.out(0x2FB, 0x83);
  tracing_.out(0x2F8, 0x60);
  tracing_.out(0x2FB, 0x03);
  tracing_.out(0x2F8, 0x41);
  tracing_.in(0x2F8);
  tracing_.out(0x21, 0xF7);
  tracing_.set_vector(11, FarAddress{0, 0xC800});
  log_.line("DTR %s", "low");
  EXPECT_EQ(text_,
            "    0.000000  out 2FB LCR   83\n"
            "    0.000001  out 2F8 DLL   60\n"
            "    0.000002  out 2FB LCR   03\n"
            "    0.000003  out 2F8 THR   41\n"
            "    0.000005  in  2F8 RBR   F8\n"
            "    0.000005  out 021 IMR   F7\n"
            "    0.000006  setv 11  C800:0000\n"
            "    0.000006  line  DTR low\n");
}

TEST_F(Trace, PollLoopsShowTwiceThenAsACount) {
  for (int i = 0; i < 100; ++i) {
    tracing_.in(0x2FD);
    tracing_.in(0x2FE);
  }
  tracing_.out(0x2F8, 0x41);
  EXPECT_EQ(text_,
            "    0.000001  in  2FD LSR   FD\n"
            "    0.000002  in  2FE MSR   FE\n"
            "    0.000003  in  2FD LSR   FD\n"
            "              ... 197 more accesses, the last 2 over again, until 0.000200\n"
            "    0.000200  out 2F8 THR   41\n");
}

TEST_F(Trace, ABrokenPatternIsNotCounted) {
  tracing_.in(0x2FD);
  tracing_.in(0x2FE);
  tracing_.in(0x2FD);
  tracing_.in(0x2FC);
  tracing_.in(0x2FC);
  log_.flush();
  EXPECT_EQ(text_,
            "    0.000001  in  2FD LSR   FD\n"
            "    0.000002  in  2FE MSR   FE\n"
            "    0.000003  in  2FD LSR   FD\n"
            "    0.000004  in  2FC MCR   FC\n"
            "              ... 1 more access, the same, until 0.000005\n");
}

// A whole run on the simulated PC: the modem's echo and reply arrive while the driver polls
// the transmitter and while interrupts are back on after its critical sections. Every access
// the receive handler makes, its EOI to the 8259 first of all, carries the handler's mark.
TEST(TraceOfARun, EveryAccessOfTheReceiveHandlerIsMarked) {
  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  std::string text;
  TraceLog log(clock, [&](const std::string& line) { text += line; });
  sim::SimulatedPc pc(clock, sim::Scenario::kIdle);
  TracingMachine tracing(pc, log);
  tracing.name_uart(0x2F8);
  install_machine(&tracing);
  ASSERT_EQ(run_program(console, "COM2"), 0);
  install_machine(nullptr);
  log.flush();
  ASSERT_GT(pc.interrupts_delivered(), 0u);

  // port_open's own EOI and RBR read come before the first critical section; after it, every
  // EOI and every RBR read is the handler's.
  std::istringstream lines(text.substr(text.find("  cli\n")));
  std::string line;
  int handler_reads = 0;
  while (std::getline(lines, line)) {
    const bool eoi = line.find("020 PIC   20") != std::string::npos;
    const bool rbr = line.find(" RBR ") != std::string::npos;
    if (eoi || rbr) {
      EXPECT_NE(line.find(" isr "), std::string::npos) << line;
    }
    if (rbr) ++handler_reads;
  }
  EXPECT_GT(handler_reads, 0);
}

}  // namespace
}  // namespace zed::host
