// The board's poll skip changes nothing anyone sees: whole runs of the program on the simulated
// PC with and without it give the same screen, the same exit code, and the same record of the
// line, every event within one bus cycle of its time without the skip, while the skip does far
// fewer port reads. (Without it, the wait watch's own jump after a long plain loop lands on the
// next event itself; polling, and the skip, reach it at the first bus cycle after it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_record.h"
#include "platform/sim/pc.h"
#include "virtual_console.h"

namespace {

using zed::host::kSecond;
using zed::host::Nanos;

struct Case {
  const char* name;
  const char* arguments;
  zed::sim::Scenario scenario;
  Nanos key_at;    // 0: no key
  Nanos flood_at;  // 0: no flood from the modem
};

struct Outcome {
  int code;
  std::vector<std::string> rows;
  std::vector<zed::line::LineEvent> line;
  uint64_t reads;
};

// Counts the main line's reads on the way to the board.
class CountingMachine final : public zed::host::Machine {
 public:
  explicit CountingMachine(zed::sim::SimulatedPc& pc) : pc_(pc) {}
  uint8_t in(uint16_t port) override {
    ++reads;
    return pc_.in(port);
  }
  void out(uint16_t port, uint8_t value) override { pc_.out(port, value); }
  zed::FarAddress get_vector(uint8_t n) override { return pc_.get_vector(n); }
  void set_vector(uint8_t n, zed::FarAddress h) override { pc_.set_vector(n, h); }
  void interrupts_off() override { pc_.interrupts_off(); }
  void interrupts_on() override { pc_.interrupts_on(); }
  Nanos next_event() const override { return pc_.next_event(); }
  void service() override { pc_.service(); }
  uint64_t reads = 0;

 private:
  zed::sim::SimulatedPc& pc_;
};

Outcome run(const Case& c, bool skip) {
  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  zed::sim::SimulatedPc pc(clock, c.scenario);
  pc.skip_idle_polls(skip);
  if (c.flood_at) pc.modem(2).start_bulk(400, c.flood_at);
  if (c.key_at) keys.press(c.key_at, ' ');
  CountingMachine counting(pc);
  zed::host::install_machine(&counting);
  Outcome o;
  o.code = zed::host::run_program(console, c.arguments);
  zed::host::install_machine(nullptr);
  for (int row = 1; row <= zed::host::kRows; ++row)
    o.rows.push_back(console.screen().row_text(row));
  o.line = pc.modem(2).record().events();
  o.reads = counting.reads;
  return o;
}

TEST(PollSkip, ChangesNothingOnTheScreenOrTheLine) {
  const Case cases[] = {
      {"sending road", "COM2", zed::sim::Scenario::kIdle, 0, 0},
      {"on hook", "COM2 X", zed::sim::Scenario::kIdle, 0, 0},
      {"carrier road", "COM2", zed::sim::Scenario::kCarrier, 0, 0},
      {"a key cuts the last pause", "COM2", zed::sim::Scenario::kIdle, 2 * kSecond + kSecond / 100,
       0},
      {"the modem floods while the command goes out", "COM2", zed::sim::Scenario::kIdle, 0,
       2 * kSecond - kSecond / 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = run(c, false);
    const Outcome skipped = run(c, true);
    EXPECT_EQ(skipped.code, plain.code);
    EXPECT_EQ(skipped.rows, plain.rows);
    ASSERT_EQ(skipped.line.size(), plain.line.size());
    for (size_t i = 0; i < plain.line.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(static_cast<double>(skipped.line[i].at), static_cast<double>(plain.line[i].at),
                  static_cast<double>(zed::sim::Board::kAccessTime));
      EXPECT_EQ(skipped.line[i].kind, plain.line[i].kind);
      EXPECT_EQ(skipped.line[i].value, plain.line[i].value);
      EXPECT_EQ(skipped.line[i].flags, plain.line[i].flags);
    }
    // The carrier road waits for nothing; every other road waits, and skips.
    if (c.scenario == zed::sim::Scenario::kIdle) {
      EXPECT_LT(skipped.reads, plain.reads);
    }
    RecordProperty(c.name, std::to_string(plain.reads) + " reads, " +
                               std::to_string(skipped.reads) + " with the skip");
  }
}

}  // namespace
