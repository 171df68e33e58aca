// ZED.COM in DOSBox puts the PC back on every way out, DOS's own included, and its watch over
// stuck waits never cuts a sound run short: DOS ending ZED with the port open, a critical error
// in a redirected write, a UART left in loopback, a mask changed by another program, a modem
// line that keeps moving on a port without a UART, the prompt of a redirected run, the final
// DTR drop behind the last byte.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "dosbox_fixture.h"
#include "dosbox_runner.h"
#include "nullmodem_peer.h"
#include "screen_dump.h"

namespace zed::dosbox {
namespace {

std::vector<std::string> then(std::vector<std::string> batch,
                              const std::vector<std::string>& more) {
  batch.insert(batch.end(), more.begin(), more.end());
  return batch;
}

ScreenDump dump_of(const RunResult& result, const std::string& file) {
  auto dump = parse_dump(result.file(file).value_or(""));
  if (!dump) ADD_FAILURE() << "no screen dump " << file << " in " << result.folder;
  return dump.value_or(ScreenDump{});
}

std::string row_text(const Screen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.cells[row - 1]) text += static_cast<char>(cell.ch);
  return text;
}

bool screen_holds(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (row_text(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

// PROBE.COM's record: vector (4), 8259 mask, IER, LCR, MCR, DLL, DLM.
constexpr size_t kProbeMcr = 7;
// VECTORS.COM's record: 0Bh, 0Ch, 1Bh, 22h, 23h, 24h (4 bytes each), then the 8259's mask.
constexpr size_t kVectorsMask = 24;

void expect_same(const RunResult& result, const std::string& before, const std::string& after,
                 size_t from = 0, size_t count = std::string::npos) {
  const std::string then = result.file(before).value_or("(none)");
  const std::string now = result.file(after).value_or("(none)");
  ASSERT_GT(then.size(), from) << before << " in " << result.folder;
  EXPECT_EQ(now.substr(from, count), then.substr(from, count)) << before << " and " << after;
}

// Vectors, the mask, the port's registers and the cursor's shape as the probes found them
// before ZED; the MCR is looked at by each test.
void expect_put_back(const RunResult& result) {
  expect_same(result, "BEFORE.VEC", "AFTER.VEC");
  expect_same(result, "BEFORE.PRB", "AFTER.PRB", 0, kProbeMcr);
  expect_same(result, "BEFORE.PRB", "AFTER.PRB", kProbeMcr + 1);
  EXPECT_EQ(dump_of(result, "SCREEN.DAT").cursor_shape, dump_of(result, "BEFORE.DAT").cursor_shape);
}

uint8_t mcr_after(const RunResult& result) {
  const std::string probe = result.file("AFTER.PRB").value_or("");
  return probe.size() == 10 ? static_cast<uint8_t>(probe[kProbeMcr]) : 0xEE;
}

std::vector<std::string> probes_before(const std::string& extra = "") {
  std::vector<std::string> batch;
  if (!extra.empty()) batch.push_back(extra);
  batch.insert(batch.end(), {"PROBE S BEFORE.PRB", "VECTORS BEFORE.VEC", "DUMP BEFORE.DAT"});
  return batch;
}

const std::vector<std::string> kProbesAfter = {"VECTORS AFTER.VEC", "PROBE AFTER.PRB",
                                               "DUMP SCREEN.DAT"};

// A resident program ends ZED from inside a DOS call in its first pause, with the port open
// (as DOS does after "Abort", without asking INT 24h): the terminate address leads to ZED's
// put-back first. Then ZED runs again in the same memory, with bytes coming in: the PC lives.
TEST_F(DosboxRun, DosEndingZedWithThePortOpenFindsThePcPutBack) {
  NullModemPeer peer(true);
  RunSpec spec;
  spec.batch = then(probes_before(), {"ABORT E", "ZED COM1"});
  spec.batch = then(spec.batch, exit_code_into("abo", "ABORTED.TXT"));
  spec.batch = then(spec.batch, kProbesAfter);
  spec.batch = then(spec.batch, {"ZED COM1"});
  spec.batch = then(spec.batch, exit_code_into("aga", "AGAIN.TXT"));
  spec.serial1 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);
  EXPECT_EQ(result.file("ABORTED.TXT").value_or("(none)"), "2+\r\n") << "not ended by DOS";
  expect_put_back(result);
  // Ended after the first DTR drop: the MCR as that drop leaves it for the close, all low.
  EXPECT_EQ(mcr_after(result), 0x00);
  EXPECT_EQ(result.file("AGAIN.TXT").value_or("(none)"), "0\r\n");
}

// Output redirected to a file whose write fails as on a full disk: INT 24h answers Fail where
// the error allows it, Ignore where it does not; the line is dropped, the run goes to its end
// with its own exit code, and INT 24h is ZED's no longer afterwards.
TEST_F(DosboxRun, ACriticalErrorInAWriteIsFailedOrIgnoredAndTheRunGoesOn) {
  NullModemPeer peer;
  RunSpec spec;
  spec.batch = then(probes_before("RAISE"), {"ABORT F Carrier", "ZED COM1 >OUT1.TXT"});
  spec.batch = then(spec.batch, exit_code_into("fai", "FAILED.TXT"));
  spec.batch =
      then(spec.batch, {"COPY ANSWER.DAT FAIL.DAT", "ABORT I Carrier", "ZED COM1 >OUT2.TXT"});
  spec.batch = then(spec.batch, exit_code_into("ign", "IGNORED.TXT"));
  spec.batch = then(spec.batch, kProbesAfter);
  spec.serial1 = nullmodem_line(peer.port(), true);
  RunResult result = run(spec);
  EXPECT_EQ(result.file("FAIL.DAT").value_or("(none)"), "\x03") << "Fail";
  EXPECT_EQ(result.file("ANSWER.DAT").value_or("(none)"), std::string(1, '\0')) << "Ignore";
  EXPECT_EQ(result.file("FAILED.TXT").value_or("(none)"), "0\r\n");
  EXPECT_EQ(result.file("IGNORED.TXT").value_or("(none)"), "0\r\n");
  for (const char* out : {"OUT1.TXT", "OUT2.TXT"}) {
    const std::string text = result.file(out).value_or("");
    EXPECT_NE(text.find("public domain"), std::string::npos) << out << ": " << text;
    EXPECT_EQ(text.find("Carrier"), std::string::npos) << out << ": the failed line is there";
  }
  expect_put_back(result);
  EXPECT_EQ(mcr_after(result), 0x0B) << "the carrier road leaves the MCR as found";
}

// An earlier program left COM1's UART in loopback, where DCD echoes OUT2: ZED takes the line as
// it is (no carrier), and the close puts the MCR found back where the carrier road keeps it.
TEST_F(DosboxRun, ALoopbackLeftOnIsTakenOffForTheRun) {
  NullModemPeer peer;
  RunSpec spec;
  spec.batch = then(probes_before("POKE P 3FC 10"), {"ZED COM1"});
  spec.batch = then(spec.batch, exit_code_into("loo", "CODE.TXT"));
  spec.batch = then(spec.batch, kProbesAfter);
  spec.serial1 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);
  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n");
  EXPECT_TRUE(screen_holds(dump_of(result, "SCREEN.DAT").screen, "Offhook command sent."));
  expect_put_back(result);
  EXPECT_EQ(mcr_after(result), 0x00) << "the sending road ends with every output low";

  NullModemPeer carrier;
  RunSpec with_carrier;
  with_carrier.batch =
      then(probes_before("RAISE"), {"POKE P 3FC 1B", "PROBE S BEFORE.PRB", "ZED COM1"});
  with_carrier.batch = then(with_carrier.batch, exit_code_into("car", "CODE.TXT"));
  with_carrier.batch = then(with_carrier.batch, kProbesAfter);
  with_carrier.serial1 = nullmodem_line(carrier.port(), true);
  RunResult kept = run(with_carrier);
  EXPECT_EQ(kept.file("CODE.TXT").value_or("(none)"), "0\r\n");
  EXPECT_TRUE(screen_holds(dump_of(kept, "SCREEN.DAT").screen, "Carrier detected"));
  EXPECT_EQ(mcr_after(kept), 0x1B) << "the MCR found, loopback included";
}

// Another program unmasks IRQ 5 during ZED's first pause: it stays unmasked, and IRQ 4 (ZED's)
// is masked again as PROBE left it.
TEST_F(DosboxRun, AMaskBitChangedByAnotherProgramStaysChanged) {
  NullModemPeer peer;
  RunSpec spec;
  spec.batch = {"PROBE S BEFORE.PRB", "MASK", "VECTORS BEFORE.VEC", "ZED COM1"};
  spec.batch = then(spec.batch, exit_code_into("mas", "CODE.TXT"));
  spec.batch = then(spec.batch, {"VECTORS AFTER.VEC"});
  spec.serial1 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);
  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n");
  const std::string before = result.file("BEFORE.VEC").value_or("");
  const std::string after = result.file("AFTER.VEC").value_or("");
  ASSERT_EQ(before.size(), kVectorsMask + 1);
  ASSERT_EQ(after.size(), kVectorsMask + 1);
  const uint8_t was = static_cast<uint8_t>(before[kVectorsMask]);
  const uint8_t now = static_cast<uint8_t>(after[kVectorsMask]);
  EXPECT_TRUE(was & 0x20) << "IRQ 5 masked before";
  EXPECT_FALSE(now & 0x20) << "IRQ 5 masked again";
  EXPECT_TRUE(now & 0x10) << "IRQ 4 left unmasked";
  EXPECT_EQ(now | 0x20, was | 0x20) << "another bit changed";
}

// The PC held for 3 s (as the Pause key holds it) while the command goes out: FREEZE holds it
// in COM2's interrupt, which the peer raises as soon as the command's first byte arrives. The
// watch counts only the time its wait ran: the command goes out whole.
TEST_F(DosboxRun, APcHeldWhileTheCommandGoesOutIsNoStuckWait) {
  NullModemPeer com1;
  NullModemPeer com2;
  std::atomic<bool> raised{false};
  com1.on_data([&](uint8_t byte) {
    if (byte == 'A' && !raised.exchange(true)) com2.send('x');
  });
  RunSpec spec;
  spec.batch = {"FREEZE", "ZED COM1"};
  spec.batch = then(spec.batch, exit_code_into("fro", "CODE.TXT"));
  spec.batch = then(spec.batch, {"FREEZE R FROZE.DAT", "DUMP SCREEN.DAT"});
  spec.serial1 = nullmodem_line(com1.port(), false);
  spec.serial2 = nullmodem_line(com2.port(), false);
  RunResult result = run(spec);
  EXPECT_EQ(result.file("FROZE.DAT").value_or("(none)"), "F") << "the PC was never held";
  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n");
  EXPECT_TRUE(screen_holds(dump_of(result, "SCREEN.DAT").screen, "Offhook command sent."));
  std::string data;
  double longest_gap = 0, last = -1;
  for (const PeerEvent& e : com1.events()) {
    if (e.kind != PeerEvent::kData) continue;
    data += static_cast<char>(e.value);
    if (last >= 0 && e.seconds - last > longest_gap) longest_gap = e.seconds - last;
    last = e.seconds;
  }
  EXPECT_EQ(data, "ATH1\r\n");
  EXPECT_GT(longest_gap, 2.5) << "the PC was not held while the command went out";
}

struct StuckCase {
  const char* command;
  const char* before;  // what the batch does first
  const char* line;    // the one line on row 5
};

// Slips of the finger onto a UART the BIOS does not list: COM3's modem turns CTS over every
// 0.1 s and keeps DSR low (where the driver looks for THRE); COM2's MSR, with DSR up, reads as
// an LSR with THRE and never TEMT. Each wait ends after 2 s with the one line naming the base
// the driver opened and the wait, exit code 1; on the carrier road (a carrier read from COM3's
// scratch register) the stuck close writes its line where the carrier line would be.
TEST_F(DosboxRun, AStuckWaitEndsWhateverTheLineDoesAndNamesTheBaseOpened) {
  const std::vector<StuckCase> cases = {
      {"ZED H3E9 I4", "POKE P 3EF 00",
       " No UART answers at port 3E9: the transmitter never became ready (THRE)."},
      {"ZED H3E9 I4", "POKE P 3EF 80",
       " No UART answers at port 3E9: the transmitter never emptied (TEMT)."},
      {"ZED H2F9 I3", "REM", " No UART answers at port 2F9: the transmitter never emptied (TEMT)."},
  };
  NullModemPeer com2;
  NullModemPeer com3{CtsToggling{}};
  RunSpec spec;
  spec.batch = {"POKE U 2", "POKE U 3"};
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    spec.batch.push_back(cases[i].before);
    spec.batch.push_back(cases[i].command);
    spec.batch = then(spec.batch, exit_code_into("s" + n, "CODE" + n + ".TXT"));
    spec.batch.push_back("DUMP SCREEN" + n + ".DAT");
  }
  spec.serial2 = nullmodem_line(com2.port(), false);
  spec.serial3 = nullmodem_line(com3.port(), false);
  RunResult result = run(spec);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].command) + " after " + cases[i].before);
    const std::string n = std::to_string(i);
    EXPECT_EQ(result.file("CODE" + n + ".TXT").value_or("(none)"), "1\r\n");
    Screen expected = title_box_screen();
    expected.put(5, 1, cases[i].line, kGrey);
    const ScreenDump after = dump_of(result, "SCREEN" + n + ".DAT");
    EXPECT_EQ(differences(after.screen, expected), "") << "in " << result.folder;
    EXPECT_EQ(after.row, 6);
  }
}

// Output redirected: the refusal and the prompt go into the file and onto the screen, so the
// run never waits for a key unseen; the key waiting answers it.
TEST_F(DosboxRun, ARedirectedRunShowsItsPromptOnTheScreen) {
  RunSpec spec;
  spec.batch = {"DUMP BEFORE.DAT", "STUFF K", "ZED H3F9 I4 >OUT.TXT"};
  spec.batch = then(spec.batch, exit_code_into("red", "CODE.TXT"));
  spec.batch.push_back("DUMP SCREEN.DAT");
  spec.serial1 = "dummy";
  RunResult result = run(spec);
  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n");
  const std::string refusal = " Port 3F9 would fall on the registers of the UART at 3F8.";
  const std::string prompt = "Press any key for help";
  const ScreenDump after = dump_of(result, "SCREEN.DAT");
  EXPECT_TRUE(screen_holds(after.screen, refusal));
  EXPECT_TRUE(screen_holds(after.screen, prompt));
  EXPECT_FALSE(screen_holds(after.screen, "Calling syntax")) << "the help went to the screen";
  const std::string text = result.file("OUT.TXT").value_or("");
  EXPECT_NE(text.find(refusal), std::string::npos) << text;
  EXPECT_NE(text.find(prompt), std::string::npos) << text;
  EXPECT_NE(text.find("Calling syntax"), std::string::npos) << text;
  EXPECT_EQ(after.cursor_shape, dump_of(result, "BEFORE.DAT").cursor_shape);
}

}  // namespace
}  // namespace zed::dosbox
