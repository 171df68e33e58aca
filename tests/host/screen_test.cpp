// What the whole program leaves on the screen for the roads that end in the help screen, cell by
// cell, run on virtual time with a scripted keyboard; and the console rules underneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_screen.h"
#include "platform/console.h"
#include "platform/host/machine.h"
#include "platform/host/session.h"
#include "virtual_console.h"

namespace {

using zed::host::attribute_of;
using zed::host::Cell;
using zed::host::kColumns;
using zed::host::kRows;
using zed::host::kSecond;

constexpr uint8_t kGrey = attribute_of(7, 0);
constexpr uint8_t kBox = attribute_of(14, 4);
constexpr uint8_t kWhite = attribute_of(15, 0);

// The screen a run should leave: blank grey on black, with texts put on it.
class ScreenMap {
 public:
  ScreenMap() : cells_(kRows, std::vector<Cell>(kColumns, Cell{' ', kGrey})) {}

  void put(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      cells_[row - 1][col - 1 + i] = Cell{static_cast<uint8_t>(text[i]), attr};
    }
  }

  // The first few differences, one line each, so a failure shows where the screens part.
  std::string differences(const zed::host::Screen& screen) const {
    std::string out;
    int shown = 0;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        Cell want = cells_[r - 1][c - 1];
        Cell got = screen.cell(r, c);
        if (want == got) continue;
        if (++shown > 8) return out + "...\n";
        out += "row " + std::to_string(r) + " col " + std::to_string(c) + ": want '" +
               static_cast<char>(want.ch) + "'/" + std::to_string(want.attr) + " got '" +
               static_cast<char>(got.ch) + "'/" + std::to_string(got.attr) + "\n";
      }
    }
    return out;
  }

 private:
  std::vector<std::vector<Cell>> cells_;
};

ScreenMap title_box() {
  ScreenMap map;
  zed::expected::put_all(map, zed::expected::kTitleBox, kBox);
  return map;
}

ScreenMap title_box_and_help() {
  ScreenMap map = title_box();
  zed::expected::put_all(map, zed::expected::kHelp, kGrey);
  return map;
}

class WholeProgram : public ::testing::Test, protected zed::testing_console::VirtualConsole {};

TEST_F(WholeProgram, NothingOrOnlyBlanksShowsTheHelpAtOnce) {
  for (const char* arguments : {"", "     "}) {
    SCOPED_TRACE(std::string("arguments \"") + arguments + "\"");
    EXPECT_EQ(zed::host::run_program(console, arguments), 0);
    EXPECT_EQ(title_box_and_help().differences(console.screen()), "");
    EXPECT_EQ(console.screen().cursor_row(), 23);
    EXPECT_EQ(console.screen().cursor_col(), 1);
    EXPECT_EQ(clock.now(), 0u) << "no prompt wait";
  }
}

TEST_F(WholeProgram, UnusableArgumentsAskForAKeyThenShowTheHelp) {
  keys.press_extended(3 * kSecond, 59);  // F1: a two-byte key ends the wait as well
  keys.press(4 * kSecond, 'Q');          // still waiting when the program ends

  EXPECT_EQ(zed::host::run_program(console, "COM5"), 0);
  EXPECT_EQ(title_box_and_help().differences(console.screen()), "");
  EXPECT_EQ(clock.now(), 3 * kSecond);
  EXPECT_TRUE(keys.pending() || keys.next_arrival() == 4 * kSecond) << "one key taken";
}

TEST_F(WholeProgram, UnusableArgumentsWithInputAtItsEndStopAtThePrompt) {
  EXPECT_EQ(zed::host::run_program(console, "H3E8"), 0);
  ScreenMap map = title_box();
  map.put(5, 1, "                            Press any key for help", kWhite);
  EXPECT_EQ(map.differences(console.screen()), "");
  EXPECT_EQ(console.screen().cursor_row(), 5);
  EXPECT_EQ(console.screen().cursor_col(), 51);
}

TEST_F(WholeProgram, RunsAgainFromAFreshStart) {
  // An earlier run's unusable arguments must not carry over into the next.
  EXPECT_EQ(zed::host::run_program(console, "COM5"), 0);
  EXPECT_EQ(zed::host::run_program(console, ""), 0);
  EXPECT_EQ(title_box_and_help().differences(console.screen()), "");
}

TEST_F(WholeProgram, UsableArgumentsOnAnEmptyBusFindNoUart) {
  // No card at the port: every register reads 0xFF, the LCR too, so the program knows no UART
  // is there (the MSR would show a carrier that does not exist); the title box is drawn all
  // the same, and the result line is laid out like the carrier road's.
  zed::host::install_machine(nullptr);
  EXPECT_EQ(zed::host::run_program(console, "com2"), 1);
  ScreenMap map = title_box();
  map.put(5, 1, "                     No UART answers at port 2F8 -- no command sent!", kGrey);
  EXPECT_EQ(map.differences(console.screen()), "");
  EXPECT_EQ(console.screen().cursor_row(), 7);
  EXPECT_EQ(clock.now(), 0u) << "no pause, and no wait for the transmitter";
}

// A UART that is always ready to send and never sees a carrier; it keeps the bytes written
// to its base port (THR, and the divisor's low byte while DLAB is set) and its LCR.
class QuietLine : public zed::host::Machine {
 public:
  explicit QuietLine(uint16_t base) : base_(base) {}
  uint8_t in(uint16_t port) override {
    if (port == base_ + 3) return lcr_;
    if (port == base_ + 5) return 0x60;  // LSR: THRE and TEMT
    return 0x00;                         // MSR: no DCD, no CTS
  }
  void out(uint16_t port, uint8_t value) override {
    if (port == base_) written += static_cast<char>(value);
    if (port == base_ + 3) lcr_ = value;
  }
  zed::FarAddress get_vector(uint8_t) override { return {0, 0}; }
  void set_vector(uint8_t, zed::FarAddress) override {}

  std::string written;

 private:
  uint16_t base_;
  uint8_t lcr_ = 0x03;
};

TEST_F(WholeProgram, SendingRoadWritesTheCommandAndItsMessage) {
  struct Case {
    const char* arguments;
    const char* command;
    const char* message;
  };
  for (Case c : {Case{"COM2", "ATH1\r\n", "                         Offhook command sent."},
                 Case{"x com2", "ATH0\r\n", "                         Onhook command sent."}}) {
    SCOPED_TRACE(c.arguments);
    QuietLine line(0x2F8);
    zed::host::install_machine(&line);
    clock.set(0);
    EXPECT_EQ(zed::host::run_program(console, c.arguments), 0);
    zed::host::install_machine(nullptr);

    ScreenMap map = title_box();
    map.put(6, 1, c.message, kGrey);
    EXPECT_EQ(map.differences(console.screen()), "");
    EXPECT_EQ(console.screen().cursor_row(), 8);
    EXPECT_NE(line.written.find(c.command), std::string::npos) << line.written;
    EXPECT_EQ(clock.now(), 3 * zed::host::ticks_to_nanos(18)) << "three pauses of 18 ticks";
  }
}

TEST_F(WholeProgram, AKeyShortensAPauseAndStaysUnread) {
  QuietLine line(0x3F8);
  zed::host::install_machine(&line);
  keys.press(kSecond / 4, ' ');
  EXPECT_EQ(zed::host::run_program(console, "COM1"), 0);
  zed::host::install_machine(nullptr);
  // The key ends the first pause and, never taken, every pause after it.
  EXPECT_EQ(clock.now(), kSecond / 4);
  EXPECT_TRUE(keys.pending());
}

TEST(StreamOutput, WritesTextAndLineEndsOnly) {
  zed::host::VirtualClock clock;
  zed::host::ScriptedKeyboard keys(clock);
  zed::host::StringSink sink;
  zed::host::StreamRenderer output(sink);
  zed::host::HostConsole console(clock, keys, output);
  EXPECT_EQ(zed::host::run_program(console, ""), 0);

  const std::string shade = "\xE2\x96\x92";  // U+2592
  const std::string rule = "\xE2\x95\x90";   // U+2550
  std::string shades;
  for (int i = 0; i < 68; ++i) shades += shade;
  std::string rules;
  for (int i = 0; i < 20; ++i) rules += rule;
  std::string expected =
      " ZED version 1.5, by Vazuduzurazori, another public domain  utility "
      " Get it free from the ZED project page or any public domain library " +
      shade + shade + shades + "\r\n\r\n" + " Calling syntax:   ZED <PORT> <IRQ> <X>\r\n\r\n";
  ASSERT_GE(sink.text.size(), expected.size());
  EXPECT_EQ(sink.text.substr(0, expected.size()), expected);
  EXPECT_NE(sink.text.find("\r\n                " + rules + "      " + rules + "\r\n"),
            std::string::npos);
  EXPECT_EQ(sink.text.substr(sink.text.size() - 6), "7 \r\n\r\n");
}

// The console operations on their own, under a console that no program runs on.
class Console : public ::testing::Test, protected zed::testing_console::VirtualConsole {
 protected:
  void SetUp() override { zed::host::set_current_console(&console); }
  void TearDown() override { zed::host::set_current_console(nullptr); }
  const Cell& at(int row, int col) { return console.screen().cell(row, col); }
  int row() { return console.screen().cursor_row(); }
  int col() { return console.screen().cursor_col(); }
};

TEST_F(Console, AttributeFromColours) {
  zed::set_colours(14, 4);
  zed::write_text(zed::text_of("a"));
  zed::set_colours(17, 9);  // blink, background taken mod 8, foreground mod 16
  zed::write_text(zed::text_of("b"));
  EXPECT_EQ(at(1, 1), (Cell{'a', 0x4E}));
  EXPECT_EQ(at(1, 2), (Cell{'b', 0x91}));
}

TEST_F(Console, TextThatDoesNotFitBeginsOnTheNextRow) {
  zed::move_cursor(2, 75);
  zed::write_text(zed::text_of("123456"));  // fits exactly: columns 75..80
  EXPECT_EQ(at(2, 80).ch, '6');
  EXPECT_EQ(row(), 3);
  EXPECT_EQ(col(), 1);

  zed::move_cursor(4, 76);
  zed::write_text(zed::text_of("123456"));  // one too long: starts on row 5
  EXPECT_EQ(at(4, 76).ch, ' ');
  EXPECT_EQ(at(5, 1).ch, '1');
  EXPECT_EQ(col(), 7);

  zed::move_cursor(6, 1);
  std::string long_text(85, 'x');
  zed::write_text(zed::Text{long_text.data(), 85});  // from column 1 it runs on below
  EXPECT_EQ(at(7, 5).ch, 'x');
  EXPECT_EQ(at(7, 6).ch, ' ');
}

TEST_F(Console, LineEndsFromRow24ScrollTheWindowButNotRow25) {
  zed::move_cursor(1, 1);
  zed::write_text(zed::text_of("top"));
  zed::move_cursor(2, 1);
  zed::write_text(zed::text_of("second"));
  zed::move_cursor(25, 1);
  zed::write_text(zed::text_of("status"));
  zed::move_cursor(24, 1);
  zed::set_colours(7, 1);
  zed::write_line(zed::text_of("last"));

  EXPECT_EQ(console.screen().row_text(1).substr(0, 6), "second");
  EXPECT_EQ(console.screen().row_text(23).substr(0, 4), "last");
  EXPECT_EQ(at(24, 1), (Cell{' ', attribute_of(7, 1)}));
  EXPECT_EQ(console.screen().row_text(25).substr(0, 6), "status");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 1);
}

TEST_F(Console, ClearUsesTheCurrentColours) {
  zed::set_colours(2, 3);
  zed::move_cursor(9, 9);
  zed::clear_screen();
  EXPECT_EQ(at(25, 80), (Cell{' ', attribute_of(2, 3)}));
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(col(), 1);
}

TEST_F(Console, WaitsCountPcTimerTicks) {
  struct Case {
    int32_t seconds;
    uint64_t ticks;
  };
  for (Case c : {Case{1, 18}, Case{3, 55}, Case{5, 91}, Case{0, 0}}) {
    clock.set(0);
    zed::wait_seconds(c.seconds);
    EXPECT_EQ(clock.now(), zed::host::ticks_to_nanos(c.ticks)) << c.seconds << " s";
  }
}

TEST_F(Console, AKeyEndsAWaitAndStaysForPollKey) {
  keys.press(kSecond / 2, 3);  // Ctrl-C is a key like any other
  zed::wait_seconds(1);
  EXPECT_EQ(clock.now(), kSecond / 2);
  zed::Text key = zed::poll_key();
  ASSERT_EQ(key.length, 1);
  EXPECT_EQ(key.at(0), 3);
}

}  // namespace
