// ZED.COM in DOSBox: the three roads, the modem line as a test peer sees it, the exit code, the
// screen cell by cell, and the port and interrupt controller as ZED found them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dosbox_fixture.h"
#include "dosbox_runner.h"
#include "nullmodem_peer.h"
#include "screen_dump.h"

namespace zed::dosbox {
namespace {

constexpr double kTick = 65536.0 / 1193182.0;  // seconds
constexpr double kPauseTicks = 18;             // wait_seconds(1)
constexpr double kPauseSlackTicks = 2;

void expect_exit_code_zero(const RunResult& result) {
  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n") << "in " << result.folder;
}

ScreenDump screen_of(const RunResult& result, const std::string& file = "SCREEN.DAT") {
  auto dump = parse_dump(result.file(file).value_or(""));
  if (!dump) ADD_FAILURE() << "no screen dump " << file << " in " << result.folder;
  return dump.value_or(ScreenDump{});
}

// The screen matches cell by cell, the cursor is at (row, col) and has its starting shape
// again, and the video mode is the one found at start.
void expect_screen(const RunResult& result, const Screen& expected, int row, int col) {
  ScreenDump before = screen_of(result, "BEFORE.DAT");
  ScreenDump after = screen_of(result);
  EXPECT_EQ(differences(after.screen, expected), "") << "in " << result.folder;
  EXPECT_EQ(after.row, row);
  EXPECT_EQ(after.col, col);
  EXPECT_EQ(after.cursor_shape, before.cursor_shape);
  EXPECT_EQ(after.mode, before.mode);
}

RunSpec spec_of(std::vector<std::string> batch, std::map<std::string, std::string> files = {},
                std::string serial1 = "disabled") {
  RunSpec spec;
  spec.batch = std::move(batch);
  spec.files = std::move(files);
  spec.serial1 = std::move(serial1);
  return spec;
}

std::vector<std::string> around_zed(const std::string& command) {
  std::vector<std::string> batch = {"DUMP BEFORE.DAT", command};
  for (const std::string& line : record_exit_code()) batch.push_back(line);
  batch.push_back("DUMP SCREEN.DAT");
  return batch;
}

// What PROBE.COM saved: vector, 8259 mask, IER, LCR, MCR, DLL, DLM.
struct Probe {
  std::string registers;
  uint8_t mcr = 0;
};

Probe probe_of(const RunResult& result, const std::string& file) {
  std::string bytes = result.file(file).value_or("");
  if (bytes.size() != 10) {
    ADD_FAILURE() << "no probe record " << file << " in " << result.folder;
    return Probe{};
  }
  Probe p;
  p.registers = bytes;
  p.mcr = static_cast<uint8_t>(bytes[7]);
  return p;
}

Screen help_screen() {
  Screen s = title_box_screen();
  put_help(s);
  return s;
}

TEST_F(DosboxRun, EmptyCommandLineShowsTheHelpAtOnce) {
  RunResult result = run(spec_of(around_zed("ZED")));
  expect_exit_code_zero(result);
  expect_screen(result, help_screen(), 23, 1);
}

// With standard input redirected the prompt takes one byte of it; at its end the program
// ends at the prompt, without the help lines.
TEST_F(DosboxRun, UnusableArgumentsTakeOneByteOfRedirectedInput) {
  RunResult result = run(spec_of(around_zed("ZED COM9 <ONE.TXT"), {{"ONE.TXT", "k"}}));
  expect_exit_code_zero(result);
  expect_screen(result, help_screen(), 23, 1);
}

TEST_F(DosboxRun, UnusableArgumentsAtTheEndOfInputEndAtThePrompt) {
  RunResult result = run(spec_of(around_zed("ZED H3E8 <EMPTY.TXT"), {{"EMPTY.TXT", ""}}));
  expect_exit_code_zero(result);
  Screen expected = title_box_screen();
  expected.put(5, 1, "                            Press any key for help", kWhite);
  expect_screen(result, expected, 5, 51);
}

// Exact command tails, handed over by the launcher (the shell would trim trailing blanks and
// tabs): a tab alone is an argument, blanks alone are not. Standard input is at its end, so
// a run that reaches the prompt ends there.
TEST_F(DosboxRun, ExactTailsChooseTheRoad) {
  Screen prompt = title_box_screen();
  prompt.put(5, 1, "                            Press any key for help", kWhite);
  struct Case {
    const char* tail;
    Screen screen;
    int row, col;
  };
  for (const Case& c : {Case{"\t", prompt, 5, 51}, Case{"   ", help_screen(), 23, 1}}) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.tail)));
    RunResult result =
        run(spec_of(around_zed("LAUNCH <EMPTY.TXT"), {{"EMPTY.TXT", ""}, {"TAIL.DAT", c.tail}}));
    expect_exit_code_zero(result);
    expect_screen(result, c.screen, c.row, c.col);
  }
}

// What the peer saw from the marker pattern on, as a compact script: L<n> a line state, the
// data bytes as text in between.
struct Timeline {
  bool marker_found = false;
  std::vector<PeerEvent> events;
};

Timeline after_marker(const std::vector<PeerEvent>& events) {
  const uint8_t pattern[] = {kLineRts, kLineDtr, 0};
  Timeline t;
  for (size_t i = 0; i + 3 <= events.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < 3; ++k) {
      match = match && events[i + k].kind == PeerEvent::kLine && events[i + k].value == pattern[k];
    }
    if (match) {
      t.marker_found = true;
      t.events.assign(events.begin() + static_cast<long>(i + 3), events.end());
      return t;
    }
  }
  return t;
}

std::string script_of(const std::vector<PeerEvent>& events) {
  std::string script;
  bool in_data = false;
  for (const PeerEvent& e : events) {
    if (e.kind == PeerEvent::kLine) {
      if (in_data) script += "\" ";
      in_data = false;
      // Appended piece by piece: "L" + to_string(...) trips GCC 12's false -Wrestrict.
      script += 'L';
      script += std::to_string(e.value);
      script += ' ';
    } else {
      if (!in_data) script += "\"";
      in_data = true;
      script += e.value == '\r'   ? std::string("\\r")
                : e.value == '\n' ? std::string("\\n")
                                  : std::string(1, static_cast<char>(e.value));
    }
  }
  if (in_data) script += "\" ";
  return script;
}

void expect_pause(double from, double to, double pause_ticks, const char* what) {
  double ticks = (to - from) / kTick;
  EXPECT_NEAR(ticks, pause_ticks, kPauseSlackTicks) << what;
}

// The sending road: DTR low, a pause, DTR high, a pause, the command, a pause, DTR and RTS low;
// afterwards the port and interrupt controller are as the probe found them before.
void check_sending_road(const RunResult& result, const NullModemPeer& peer, const char* command,
                        const char* message, double pause_ticks = kPauseTicks) {
  Timeline t = after_marker(peer.events());
  ASSERT_TRUE(t.marker_found) << "peer saw: " << script_of(peer.events());
  // L3 DTR and RTS up (port_open), L1 DTR low, L3 DTR high, the command, L1 DTR low, L0 closed.
  std::string script = std::string("L3 L1 L3 \"") + command + "\\r\\n\" L1 L0 ";
  ASSERT_EQ(script_of(t.events), script);
  const std::vector<PeerEvent>& e = t.events;
  expect_pause(e[1].seconds, e[2].seconds, pause_ticks, "DTR low");
  expect_pause(e[2].seconds, e[3].seconds, pause_ticks, "DTR high to the command");
  expect_pause(e[8].seconds, e[9].seconds, pause_ticks, "the command to DTR low");

  // Vector, 8259 mask, IER and LCR as before; MCR 0 (DTR, RTS and OUT2 low); the divisor.
  Probe before = probe_of(result, "BEFORE.PRB");
  Probe after = probe_of(result, "AFTER.PRB");
  EXPECT_EQ(after.registers.substr(0, 7), before.registers.substr(0, 7))
      << "vector, mask, IER or LCR";
  EXPECT_EQ(after.mcr, 0) << "MCR";
  EXPECT_EQ(after.registers.substr(8, 2), before.registers.substr(8, 2)) << "divisor";

  Screen expected = title_box_screen();
  expected.put(6, 1, message, kGrey);
  expect_screen(result, expected, 8, 1);
}

// `com` picks the helpers' port: "" for COM1, "2 " for COM2.
std::vector<std::string> sending_batch(const std::string& command, const std::string& com = "") {
  std::vector<std::string> batch = {"PROBE " + com + "S BEFORE.PRB", "DUMP BEFORE.DAT",
                                    "MARKER " + com, command};
  for (const std::string& line : record_exit_code()) batch.push_back(line);
  batch.push_back("PROBE " + com + "AFTER.PRB");
  batch.push_back("DUMP SCREEN.DAT");
  return batch;
}

// The peer plays a modem that echoes and answers, so the receive handler runs through the entry
// stub while ZED waits and sends.
TEST_F(DosboxRun, SendingRoadSendsOffHookAfterTheDtrPulse) {
  NullModemPeer peer(true);
  RunResult result =
      run(spec_of(sending_batch("ZED COM1"), {}, nullmodem_line(peer.port(), false)));
  expect_exit_code_zero(result);
  check_sending_road(result, peer, "ATH1", "                         Offhook command sent.");
}

TEST_F(DosboxRun, XSendsOnHook) {
  NullModemPeer peer;
  RunResult result =
      run(spec_of(sending_batch("ZED COM1 X"), {}, nullmodem_line(peer.port(), false)));
  expect_exit_code_zero(result);
  check_sending_road(result, peer, "ATH0", "                         Onhook command sent.");
}

// The hexadecimal form with its own IRQ: the port on COM2, its handler on vector 0x0B.
TEST_F(DosboxRun, HexAddressWithIrqThreeOnComTwo) {
  NullModemPeer peer(true);
  RunSpec spec = spec_of(sending_batch("ZED H2F8 I3", "2 "));
  spec.serial2 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);
  expect_exit_code_zero(result);
  check_sending_road(result, peer, "ATH1", "                         Offhook command sent.");
}

// With usedtr DOSBox holds DCD up for the whole run: the call in progress must not be cut.
TEST_F(DosboxRun, CarrierRoadSendsNothingAndKeepsDtr) {
  NullModemPeer peer;
  std::vector<std::string> batch = {"RAISE", "PROBE BEFORE.PRB", "DUMP BEFORE.DAT", "ZED COM1"};
  for (const std::string& line : record_exit_code()) batch.push_back(line);
  batch.push_back("PROBE AFTER.PRB");
  batch.push_back("DUMP SCREEN.DAT");
  RunResult result = run(spec_of(batch, {}, nullmodem_line(peer.port(), true)));
  expect_exit_code_zero(result);

  ASSERT_TRUE(peer.connected()) << "DOSBox never dialled the peer";
  for (const PeerEvent& e : peer.events()) {
    EXPECT_NE(e.kind, PeerEvent::kData) << "a data byte went out: " << script_of(peer.events());
    if (e.kind == PeerEvent::kLine) {
      EXPECT_TRUE(e.value & kLineDtr) << "DTR dropped: " << script_of(peer.events());
    }
  }
  // Everything as before, the MCR with DTR, RTS and OUT2 included.
  EXPECT_EQ(probe_of(result, "AFTER.PRB").registers, probe_of(result, "BEFORE.PRB").registers);

  Screen expected = title_box_screen();
  expected.put(5, 1, "                     Carrier detected -- no command sent!", kGrey);
  expect_screen(result, expected, 7, 1);
}

// A key waiting ends every pause at once and is still waiting when ZED has ended.
TEST_F(DosboxRun, AWaitingKeyEndsEveryPauseAndStaysInTheBuffer) {
  NullModemPeer peer;
  std::vector<std::string> batch = sending_batch("ZED COM1");
  batch.insert(batch.begin() + 3, "STUFF K");
  batch.push_back("KEYS KEYS.DAT");
  RunResult result = run(spec_of(batch, {}, nullmodem_line(peer.port(), false)));
  expect_exit_code_zero(result);
  Timeline t = after_marker(peer.events());
  ASSERT_TRUE(t.marker_found) << "peer saw: " << script_of(peer.events());
  // The pauses end at once, but the final DTR drop waits until the transmitter is empty: every
  // byte, LF included, is on the line before DTR drops.
  EXPECT_EQ(script_of(t.events), "L3 L1 L3 \"ATH1\\r\\n\" L1 L0 ");
  std::string lines, data;
  std::vector<double> line_times;
  for (const PeerEvent& e : t.events) {
    if (e.kind == PeerEvent::kLine) {
      lines += 'L';
      lines += std::to_string(e.value);
      lines += ' ';
      line_times.push_back(e.seconds);
    } else {
      data += static_cast<char>(e.value);
    }
  }
  EXPECT_EQ(lines, "L3 L1 L3 L1 L0 ") << script_of(t.events);
  EXPECT_EQ(data, "ATH1\r\n") << script_of(t.events);
  ASSERT_EQ(line_times.size(), 5u);
  // DTR low to the final DTR drop: three pauses that end at once, and the command on the line.
  EXPECT_LT((line_times[3] - line_times[1]) / kTick, 3) << script_of(t.events);
  EXPECT_EQ(result.file("KEYS.DAT").value_or("(none)"), "k\x25");
}

// At the prompt Ctrl-C and Ctrl-Break are keys like any other and never stop the program. Ctrl-C
// waits in the buffer; Ctrl-Break comes a second into the prompt, through interrupt 0x1B.
TEST_F(DosboxRun, CtrlCAndCtrlBreakAnswerThePrompt) {
  for (const char* key : {"STUFF C", "BREAK"}) {
    SCOPED_TRACE(key);
    std::vector<std::string> batch = around_zed("ZED COM9");
    batch.insert(batch.begin() + 1, key);
    batch.push_back("KEYS KEYS.DAT");
    RunSpec spec = spec_of(batch);
    spec.timeout = std::chrono::seconds(20);
    RunResult result = run(spec);
    expect_exit_code_zero(result);
    expect_screen(result, help_screen(), 23, 1);
    EXPECT_EQ(result.file("KEYS.DAT").value_or("(none)"), "") << "the key was not taken";
  }
}

// Standard output redirected: the text alone through DOS, each line end CR LF; the screen is
// not touched.
TEST_F(DosboxRun, RedirectedOutputGetsTheTextWithCrLf) {
  RunResult result = run(spec_of(around_zed("ZED >OUT.TXT")));
  expect_exit_code_zero(result);
  Screen title = title_box_screen();
  std::string expected;
  for (int row = 1; row <= 3; ++row) {
    for (const Cell& cell : title.cells[row - 1]) {
      if (cell.attr == kBoxColours) expected += static_cast<char>(cell.ch);
    }
  }
  expected += "\r\n\r\n";
  Screen help;
  put_help(help);
  for (int row = 5; row <= 22; ++row) {
    std::string text;
    for (const Cell& cell : help.cells[row - 1]) text += static_cast<char>(cell.ch);
    text.erase(text.find_last_not_of(' ') + 1);
    // Rows 7, 20 and 21 end in one blank of their own.
    if (row == 7 || row == 20 || row == 21) text += ' ';
    expected += text + "\r\n";
  }
  EXPECT_EQ(result.file("OUT.TXT").value_or("(none)"), expected);
  ScreenDump before = screen_of(result, "BEFORE.DAT");
  ScreenDump after = screen_of(result);
  EXPECT_EQ(differences(after.screen, before.screen), "");
  EXPECT_EQ(after.row, before.row);
  EXPECT_EQ(after.cursor_shape, before.cursor_shape);
}

}  // namespace
}  // namespace zed::dosbox
