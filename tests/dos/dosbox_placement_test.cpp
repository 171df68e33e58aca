// ZED.COM in DOSBox never hurts the PC it runs on: a port on the system board or on another
// UART's registers, and IRQ 1, are refused with one line on row 4 before the help screen's
// prompt, and nothing is touched; a port where no UART answers is said to be so, with exit code
// 1 and nothing sent; and the interrupt vectors of both 8259s, their masks and the timer's tick
// are as found after a refused run and after a plain one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosbox_fixture.h"
#include "dosbox_runner.h"
#include "nullmodem_peer.h"
#include "screen_dump.h"

namespace zed::dosbox {
namespace {

ScreenDump dump_of(const RunResult& result, const std::string& file) {
  auto dump = parse_dump(result.file(file).value_or(""));
  if (!dump) ADD_FAILURE() << "no screen dump " << file << " in " << result.folder;
  return dump.value_or(ScreenDump{});
}

// MACHINE.COM's record: 16 vectors, the two masks, the timer's highest count, then the
// keyboard controller's status.
constexpr size_t kVectorsAndMasks = 16 * 4 + 2;
constexpr size_t kMachineRecord = kVectorsAndMasks + 3;
constexpr uint8_t kKeyboardOutputFull = 0x01;

uint16_t timer_period(const std::string& record) {
  if (record.size() != kMachineRecord) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(record[kVectorsAndMasks]) |
                               static_cast<uint8_t>(record[kVectorsAndMasks + 1]) << 8);
}

// The machine as MACHINE.COM saved it in `before`: the same vectors and masks in `after`, the
// BIOS's 18.2 ticks a second there (channel 0 counting the whole 65,536; the highest count
// seen varies by a few), and no byte the keyboard controller holds for nobody.
void expect_machine_as_found(const RunResult& result, const std::string& before,
                             const std::string& after) {
  SCOPED_TRACE(after);
  const std::string then = result.file(before).value_or("");
  const std::string now = result.file(after).value_or("");
  ASSERT_EQ(then.size(), kMachineRecord) << "no machine record in " << result.folder;
  ASSERT_EQ(now.size(), kMachineRecord) << "no machine record in " << result.folder;
  EXPECT_GE(timer_period(then), 0xF000);
  EXPECT_EQ(now.substr(0, kVectorsAndMasks), then.substr(0, kVectorsAndMasks))
      << "a vector of 08h-0Fh or 70h-77h, or a mask";
  EXPECT_GE(timer_period(now), 0xF000) << "the timer reprogrammed";
  EXPECT_EQ(now.back() & kKeyboardOutputFull, 0) << "the keyboard controller holds a byte";
}

struct ZedCase {
  const char* command;
  const char* line;  // what ZED writes: on row 4 for a refusal, row 5 for no UART
};

// One run of each command after the other; `prefix` before each (a key for the prompt).
std::vector<std::string> each_of(const std::vector<ZedCase>& cases, const std::string& prefix) {
  std::vector<std::string> batch;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    if (!prefix.empty()) batch.push_back(prefix);
    batch.push_back(cases[i].command);
    for (const std::string& line : exit_code_into("c" + n, "CODE" + n + ".TXT")) {
      batch.push_back(line);
    }
    batch.push_back("DUMP SCREEN" + n + ".DAT");
  }
  return batch;
}

// How each run of each_of should end: its exit code, the row of its line, the help screen
// after it or not, and the cursor's row (column 1).
struct Ending {
  const char* code;
  int line_row;
  bool help;
  int cursor_row;
};

void expect_each(const RunResult& result, const std::vector<ZedCase>& cases, const Ending& end) {
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].command);
    const std::string n = std::to_string(i);
    EXPECT_EQ(result.file("CODE" + n + ".TXT").value_or("(none)"), end.code);
    Screen expected = title_box_screen();
    expected.put(end.line_row, 1, cases[i].line, kGrey);
    if (end.help) put_help(expected);
    const ScreenDump after = dump_of(result, "SCREEN" + n + ".DAT");
    EXPECT_EQ(differences(after.screen, expected), "") << "in " << result.folder;
    EXPECT_EQ(after.row, end.cursor_row);
    EXPECT_EQ(after.col, 1);
  }
}

// The rows of the issue a slip of the finger away from a normal call: each is refused before
// the port is opened, with its reason on row 4, then the prompt (ended by the key waiting) and
// the help. COM1 is there (a dummy UART), so the BIOS lists it at 3F8.
TEST_F(DosboxRun, PortsThatWouldHurtThePcAreRefusedAboveTheHelp) {
  const std::vector<ZedCase> cases = {
      {"ZED COM1 I1", " IRQ 1 is the keyboard's line."},
      {"ZED H3F9 I4", " Port 3F9 would fall on the registers of the UART at 3F8."},
      {"ZED 1017 I4", " Port 3F9 would fall on the registers of the UART at 3F8."},
      {"ZED H3F3 I4", " Port 3F3 would fall on the registers of the UART at 3F8."},
      {"ZED -1 I4", " Port FFFF is on the PC's system board: no serial card sits there."},
      {"ZED H040 I4", " Port 040 is on the PC's system board: no serial card sits there."},
      {"ZED H01A I4", " Port 01A is on the PC's system board: no serial card sits there."},
      {"ZED 26 I4", " Port 01A is on the PC's system board: no serial card sits there."},
  };
  std::vector<std::string> batch = {"PROBE S BEFORE.PRB", "MACHINE BEFORE.DAT"};
  for (const std::string& line : each_of(cases, "STUFF K")) batch.push_back(line);
  batch.push_back("PROBE AFTER.PRB");
  batch.push_back("MACHINE AFTER.DAT");
  batch.push_back("KEYS KEYS.DAT");
  RunSpec spec;
  spec.batch = batch;
  spec.serial1 = "dummy";
  RunResult result = run(spec);

  expect_each(result, cases, {"0\r\n", 4, true, 23});
  // COM1 as PROBE left it (nothing written to its registers: no DTR raised, no divisor), the
  // machine as found, and every key taken by its prompt: the keyboard lives.
  EXPECT_EQ(result.file("AFTER.PRB").value_or("after"), result.file("BEFORE.PRB").value_or(""));
  expect_machine_as_found(result, "BEFORE.DAT", "AFTER.DAT");
  EXPECT_EQ(result.file("KEYS.DAT").value_or("(none)"), "");
}

// In a PC with two serial ports, COM3 and a card's address both find no UART: every register
// reads FF, a carrier in the MSR too. The LCR does not read back, so nothing is sent or claimed.
TEST_F(DosboxRun, WhereNoUartAnswersNothingIsSentAndTheExitCodeIsOne) {
  const std::vector<ZedCase> cases = {
      {"ZED COM3", "                     No UART answers at port 3E8 -- no command sent!"},
      {"ZED H100 I4", "                     No UART answers at port 100 -- no command sent!"},
  };
  RunSpec spec;
  spec.batch = each_of(cases, "");
  spec.serial1 = "dummy";
  spec.serial2 = "dummy";
  RunResult result = run(spec);
  expect_each(result, cases, {"1\r\n", 5, false, 7});
}

// A refused run (over the timer) and a plain one on COM1 with a modem that answers: the whole
// run goes through, not cut short by the watch over stuck waits, and both 8259s' vectors and
// masks and the timer's period are as they were before either.
TEST_F(DosboxRun, VectorsMasksAndTheTickStayAsFound) {
  NullModemPeer peer(true);
  RunSpec spec;
  spec.batch = {"MACHINE BEFORE.DAT", "STUFF K", "ZED H040 I4"};
  for (const std::string& line : exit_code_into("ref", "REFUSED.TXT")) spec.batch.push_back(line);
  spec.batch.push_back("MACHINE REFUSED.DAT");
  spec.batch.push_back("MARKER");
  spec.batch.push_back("ZED COM1");
  for (const std::string& line : exit_code_into("pla", "PLAIN.TXT")) spec.batch.push_back(line);
  spec.batch.push_back("DUMP SCREEN.DAT");
  spec.batch.push_back("MACHINE PLAIN.DAT");
  spec.serial1 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);

  EXPECT_EQ(result.file("REFUSED.TXT").value_or("(none)"), "0\r\n");
  EXPECT_EQ(result.file("PLAIN.TXT").value_or("(none)"), "0\r\n");
  Screen expected = title_box_screen();
  expected.put(6, 1, "                         Offhook command sent.", kGrey);
  EXPECT_EQ(differences(dump_of(result, "SCREEN.DAT").screen, expected), "");

  for (const char* file : {"REFUSED.DAT", "PLAIN.DAT"}) {
    expect_machine_as_found(result, "BEFORE.DAT", file);
  }
}

}  // namespace
}  // namespace zed::dosbox
