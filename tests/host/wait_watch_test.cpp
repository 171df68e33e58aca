// No wait for ever: a driver wait on a register that nothing will change ends the run after
// 2 s of the clock with exit code 1 and one line naming the port and what never came; no
// "sent." line. Waits that end by themselves, console pauses and an interrupt handler's
// accesses never trip it. All on virtual time.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/host/wait_watch.h"
#include "platform/line/line_frame.h"
#include "platform/sim/board.h"
#include "platform/sim/pc.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/uart_line.h"
#include "screen_text.h"
#include "serial/port.h"
#include "virtual_console.h"

namespace {

using zed::host::kLongestWait;
using zed::host::kNever;
using zed::host::kSecond;
using zed::host::Nanos;

// A card at 0x2F8 that keeps what is written to its LCR, as a UART does, and whose every other
// register reads `value` and ignores writes (a dead UART: the line control answers, nothing
// else ever changes); with `tick` it also raises IRQ 3 every `tick`, until its RBR is read.
class DeadCard final : public zed::sim::BusDevice {
 public:
  static constexpr uint16_t kLcr = 0x2FB;
  DeadCard(uint8_t value, Nanos tick) : value_(value), tick_(tick), next_(tick ? tick : kNever) {}
  bool decodes(uint16_t port) const override { return port >= 0x2F8 && port <= 0x2FF; }
  uint8_t read(uint16_t port) override {
    if (port == 0x2F8) asserting_ = false;
    return port == kLcr ? lcr_ : value_;
  }
  void write(uint16_t port, uint8_t value) override {
    if (port == kLcr) lcr_ = value;
  }
  void advance(Nanos now) override {
    while (next_ <= now) {
      asserting_ = true;
      next_ += tick_;
      ++interrupts;
    }
  }
  Nanos next_event() const override { return next_; }
  bool irq_asserted() const override { return asserting_; }
  int irq() const override { return 3; }

  int interrupts = 0;

 private:
  uint8_t value_;
  uint8_t lcr_ = 0x03;
  Nanos tick_;
  Nanos next_;
  bool asserting_ = false;
};

// The simulated PC without its list of UARTs, as a PC whose BIOS table names none: the
// placement rule lets the driver onto a UART's registers, and the watch is what ends the run.
class UnlistedUarts final : public zed::host::Machine {
 public:
  explicit UnlistedUarts(zed::host::Machine& inner) : inner_(inner) {}
  uint8_t in(uint16_t port) override { return inner_.in(port); }
  void out(uint16_t port, uint8_t value) override { inner_.out(port, value); }
  zed::FarAddress get_vector(uint8_t number) override { return inner_.get_vector(number); }
  void set_vector(uint8_t number, zed::FarAddress handler) override {
    inner_.set_vector(number, handler);
  }
  void interrupts_off() override { inner_.interrupts_off(); }
  void interrupts_on() override { inner_.interrupts_on(); }
  Nanos next_event() const override { return inner_.next_event(); }
  void service() override { inner_.service(); }

 private:
  zed::host::Machine& inner_;
};

class WholeRun : public ::testing::Test, protected zed::testing_console::VirtualConsole {
 protected:
  ~WholeRun() override { zed::host::install_machine(nullptr); }

  int run(zed::host::Machine* machine, const char* arguments) {
    zed::host::install_machine(machine);
    int code = zed::host::run_program(console, arguments);
    zed::host::install_machine(nullptr);
    return code;
  }
  bool screen_shows(const std::string& text) const {
    return zed::testing_screen::shows(console.screen(), text);
  }
};

struct StuckCase {
  const char* what;
  const char* arguments;
  const char* verdict;
};

TEST_F(WholeRun, AWaitOnAPortWithoutAWorkingUartEndsAfterTwoSeconds) {
  const StuckCase cases[] = {
      // Registers 2F9 .. 2FF over COM2's: its MSR shows DSR where THRE is looked for, and RI
      // where TEMT is, so the command goes out and the close waits for ever.
      // Its LCR falls on COM2's MCR, which keeps the 03 written to it.
      {"H2F9 over COM2", "H2F9 I3",
       "no UART answers at port 2F9: the transmitter never emptied (TEMT)"},
  };
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.what);
    clock.set(0);
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
    UnlistedUarts unlisted(pc);
    EXPECT_EQ(run(&unlisted, c.arguments), zed::host::kWaitExitStatus);
    EXPECT_EQ(console.stopped_wait(), c.verdict);
    EXPECT_FALSE(screen_shows("command sent."));
    // Two seconds of the clock after the wait began, and not much more.
    EXPECT_GE(clock.now(), kLongestWait);
    EXPECT_LT(clock.now(), 3 * kLongestWait + kSecond);
  }
}

TEST_F(WholeRun, ADeadCardEndsTheTransmitterWait) {
  zed::sim::Board board(clock);
  DeadCard card(0x00, 0);  // MSR 00: no carrier, so the command is tried; LSR 00: never THRE
  board.plug(card);
  EXPECT_EQ(run(&board, "H2F8 I3"), 1);
  EXPECT_EQ(console.stopped_wait(),
            "no UART answers at port 2F8: the transmitter never became ready (THRE)");
  EXPECT_FALSE(screen_shows("command sent."));
  // Ended between two passes, with interrupts on as the main line runs.
  EXPECT_TRUE(board.interrupt_flag());
  // The two pauses, then the wait.
  const Nanos pauses = 2 * zed::host::ticks_to_nanos(18);
  EXPECT_GE(clock.now(), pauses + kLongestWait);
  EXPECT_LT(clock.now(), pauses + kLongestWait + kSecond / 100);
}

TEST_F(WholeRun, InterruptsDuringTheWaitNeitherHideNorEndIt) {
  zed::sim::Board board(clock);
  DeadCard card(0x00, kSecond / 100);  // IRQ 3 a hundred times a second
  board.plug(card);
  EXPECT_EQ(run(&board, "H2F8 I3"), 1);
  EXPECT_EQ(console.stopped_wait(),
            "no UART answers at port 2F8: the transmitter never became ready (THRE)");
  EXPECT_GT(card.interrupts, 300);
  EXPECT_EQ(board.unexpected_interrupts(), 0u);
}

// A card like DeadCard whose LSR never shows THRE while its bit 4 (a CTS one port down, as a
// slip of the finger onto a modem's MSR would read) turns over every 0.1 s, as an event.
class MovingCard final : public zed::sim::BusDevice {
 public:
  static constexpr uint16_t kLcr = 0x2FB;
  static constexpr uint16_t kLsr = 0x2FD;
  static constexpr Nanos kPeriod = kSecond / 10;
  bool decodes(uint16_t port) const override { return port >= 0x2F8 && port <= 0x2FF; }
  uint8_t read(uint16_t port) override {
    if (port == kLcr) return lcr_;
    return port == kLsr ? static_cast<uint8_t>(toggles_ % 2 ? 0x11 : 0x01) : 0x00;
  }
  void write(uint16_t port, uint8_t value) override {
    if (port == kLcr) lcr_ = value;
  }
  void advance(Nanos now) override {
    while (next_ <= now) {
      ++toggles_;
      next_ += kPeriod;
    }
  }
  Nanos next_event() const override { return next_; }
  bool irq_asserted() const override { return false; }
  int irq() const override { return 3; }

  int toggles_ = 0;

 private:
  uint8_t lcr_ = 0x03;
  Nanos next_ = kPeriod;
};

TEST_F(WholeRun, AMovingLineIsNoProgressOnTheBitWaitedFor) {
  zed::sim::Board board(clock);
  MovingCard card;
  board.plug(card);
  EXPECT_EQ(run(&board, "H2F8 I3"), 1);
  EXPECT_EQ(console.stopped_wait(),
            "no UART answers at port 2F8: the transmitter never became ready (THRE)");
  const Nanos pauses = 2 * zed::host::ticks_to_nanos(18);
  EXPECT_GE(clock.now(), pauses + kLongestWait);
  EXPECT_LT(clock.now(), pauses + kLongestWait + kSecond / 10);
  EXPECT_GT(card.toggles_, 30);
}

// A machine that stops for a second once the driver waits (the Pause key, another program
// holding the PC): the watch counts only the time its loop ran.
class FreezesOnce final : public zed::host::ForwardingMachine {
 public:
  FreezesOnce(zed::host::Machine& inner, zed::host::Clock& clock, uint16_t port, int at_read)
      : ForwardingMachine(&inner, kWatched), clock_(clock), port_(port), at_read_(at_read) {}

 private:
  static constexpr zed::host::WatchedCalls kWatched{
      0, zed::host::calls(zed::host::MachineCall::kIn), false};
  void after(const zed::host::MachineCall& call) override {
    if (call.kind == zed::host::MachineCall::kIn && call.port == port_ && ++reads_ == at_read_) {
      clock_.spend(kSecond);
    }
  }
  zed::host::Clock& clock_;
  uint16_t port_;
  int at_read_;
  int reads_ = 0;
};

TEST_F(WholeRun, AFrozenGapIsNoneOfTheWaitsTime) {
  zed::sim::Board board(clock);
  DeadCard card(0x00, 0);
  board.plug(card);
  FreezesOnce freezing(board, clock, 0x2FD, 20);
  EXPECT_EQ(run(&freezing, "H2F8 I3"), 1);
  EXPECT_EQ(console.stopped_wait(),
            "no UART answers at port 2F8: the transmitter never became ready (THRE)");
  // The loop's time before the freeze starts again after it: a whole kLongestWait after it.
  const Nanos pauses = 2 * zed::host::ticks_to_nanos(18);
  EXPECT_GE(clock.now(), pauses + kSecond + kLongestWait);
  EXPECT_LT(clock.now(), pauses + kSecond + kLongestWait + kSecond / 2);
}

// The LCR read back after the open tells that no UART is there: exit code 1 with its own
// line, before any wait, and no carrier claimed for the MSR's FF.
TEST_F(WholeRun, WithoutAUartTheLcrTellsAndNothingWaits) {
  const struct {
    const char* what;
    const char* arguments;
    bool simulated_pc;
    const char* line;
  } cases[] = {
      {"the empty bus", "H2F8 I3", false, "No UART answers at port 2F8 -- no command sent!"},
      {"the simulated PC's empty bus", "H300 I5", true,
       "No UART answers at port 300 -- no command sent!"},
      // 2FA: the LCR falls on COM2's LSR, which reads what the transmitter says.
      {"762 over COM2", "762 I3", true, "No UART answers at port 2FA -- no command sent!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock.set(0);
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
    UnlistedUarts unlisted(pc);
    EXPECT_EQ(run(c.simulated_pc ? &unlisted : nullptr, c.arguments), 1);
    EXPECT_TRUE(console.program_failed());
    EXPECT_EQ(console.stopped_wait(), "");
    EXPECT_EQ(console.screen().row_text(5).substr(0, 68),
              "                     " + std::string(c.line));
    EXPECT_FALSE(screen_shows("Carrier detected"));
    EXPECT_LT(clock.now(), kSecond / 10);
    for (int com = 1; com <= zed::sim::kComPorts; ++com) {
      EXPECT_EQ(pc.modem(com).received(), "");
    }
  }
}

TEST_F(WholeRun, AWorkingUartNeverTripsIt) {
  // Waits that end by themselves: the transmitter's, the close's, and the pauses between.
  for (const char* arguments : {"COM2", "COM1 X", "H2E8 I3"}) {
    SCOPED_TRACE(arguments);
    zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
    EXPECT_EQ(run(&pc, arguments), 0);
    EXPECT_EQ(console.stopped_wait(), "");
    EXPECT_TRUE(screen_shows("command sent."));
  }
}

TEST_F(WholeRun, NoBaseAmongTheUartsOrPastTheTopWaitsForEver) {
  // Every base whose registers touch a standard UART's, and the ones that wrap, on a PC that
  // lists no UARTs: each run ends, by itself or by the watch, within the three pauses and one
  // wait.
  int ended_by_watch = 0;
  for (uint32_t base = 0x2E0; base <= 0x0400; ++base) {
    for (uint32_t b : {base, base + 0xFC00u}) {
      if (b > 0xFFFF || (b >= 0x2E0 + 0xFC00 && b < 0xFFF9)) continue;
      char arguments[16];
      std::snprintf(arguments, sizeof arguments, "H%03X I3", b & 0xFFF);
      if (b > 0xFFF)
        std::snprintf(arguments, sizeof arguments, "%d I3", static_cast<int>(b) - 0x10000);
      SCOPED_TRACE(arguments);
      clock.set(0);
      zed::sim::SimulatedPc pc(clock, zed::sim::Scenario::kIdle);
      UnlistedUarts unlisted(pc);
      const int code = run(&unlisted, arguments);
      ASSERT_TRUE(code == 0 || code == zed::host::kWaitExitStatus) << code;
      // Ended by the watch, or by the program itself when the LCR did not read back.
      ASSERT_EQ(code != 0, !console.stopped_wait().empty() || console.program_failed())
          << console.stopped_wait();
      ASSERT_LT(clock.now(), 3 * zed::host::ticks_to_nanos(18) + kLongestWait + kSecond);
      ended_by_watch += code != 0;
    }
  }
  EXPECT_GT(ended_by_watch, 0);
}

// --- The driver's CTS wait, under a watch of the test's own ---

// A line whose CTS comes up at `cts_at` (kNever: never); DSR and DCD are up.
class CtsLine final : public zed::sim::UartLine {
 public:
  explicit CtsLine(Nanos cts_at) : cts_at_(cts_at) {}
  uint8_t status_inputs(Nanos now) override {
    namespace in = zed::sim::line_input;
    return static_cast<uint8_t>(in::kDsr | in::kDcd | (now >= cts_at_ ? in::kCts : 0));
  }
  void character_sent(uint8_t byte, uint16_t, uint8_t, Nanos now) override {
    sent.push_back(static_cast<char>(byte));
    sent_at = now;
  }
  bool receive(Nanos now, zed::sim::ReceivedCharacter&) override {
    if (now >= cts_at_) risen_ = true;
    return false;
  }
  // CTS rising is the line's one event.
  Nanos next_arrival() const override { return risen_ ? kNever : cts_at_; }

  std::string sent;
  Nanos sent_at = kNever;

 private:
  Nanos cts_at_;
  bool risen_ = false;
};

std::jmp_buf g_stopped;

class CtsWait : public ::testing::Test {
 protected:
  // tx_byte('A') with CTS flow control; true when the watch ended the wait.
  bool send_one(Nanos cts_at) {
    zed::host::VirtualClock clock;
    line = std::make_unique<CtsLine>(cts_at);
    zed::sim::Board board(clock);
    zed::sim::Uart8250 uart(clock, 0x2F8, 3, *line, zed::sim::Uart8250::Setup{0x03, 96, 0, 0});
    board.plug(uart);
    zed::host::WaitWatch watch(&board, clock);
    watch.on_expiry([] { std::longjmp(g_stopped, 1); });
    zed::host::install_machine(&watch);
    zed::port_state_reset();
    zed::set_carrier_watch(0);
    zed::port_open(2, 0, 8, 0, 0, 2);  // no rate: the line as found; CTS handshake
    // volatile: kept in memory across the longjmp, as setjmp's rules ask of a local changed
    // after it.
    volatile bool stopped = true;
    if (setjmp(g_stopped) == 0) {
      result = zed::tx_byte('A');
      stopped = false;
    }
    verdict = watch.verdict();
    ended_at = clock.now();
    board.run_until(clock.now() + kSecond / 10);
    zed::port_close();
    zed::host::install_machine(nullptr);
    zed::port_state_reset();
    return stopped;
  }

  std::unique_ptr<CtsLine> line;
  int result = -1;
  std::string verdict;
  Nanos ended_at = 0;
};

TEST_F(CtsWait, ACtsThatNeverComesEndsTheWait) {
  EXPECT_TRUE(send_one(kNever));
  EXPECT_EQ(verdict, "port 2F8: the modem never raised CTS (clear to send)");
  EXPECT_EQ(line->sent, "");
  EXPECT_GE(ended_at, kLongestWait);
  EXPECT_LT(ended_at, kLongestWait + kSecond / 1000);
}

TEST_F(CtsWait, ACtsThatComesInTimeSendsTheByte) {
  const Nanos cts_at = kLongestWait - kSecond / 10;
  EXPECT_FALSE(send_one(cts_at));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(verdict, "");
  EXPECT_EQ(line->sent, "A");
  // Sent as soon as CTS rose: one character time after it, give or take a few accesses.
  const Nanos character = zed::line::character_time(zed::line::LineFrame{96, 0x03});
  EXPECT_GE(line->sent_at, cts_at + character);
  EXPECT_LT(line->sent_at, cts_at + character + 10 * zed::sim::Board::kAccessTime);
}

}  // namespace
