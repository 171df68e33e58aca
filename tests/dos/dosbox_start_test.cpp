// ZED.COM's start-up in DOSBox: an older processor gets a message, and a memory block too small
// for ZED gets one too; in every block ZED changes no memory outside it beyond what DOS's own
// loader changes, and the chain of memory blocks stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosbox_fixture.h"
#include "dosbox_runner.h"
#include "elf_symbols.h"
#include "nullmodem_peer.h"

namespace zed::dosbox {
namespace {

// The exit code of the command before, in FILE, when it is exactly 1.
std::vector<std::string> record_exit_code_one(const std::string& file) {
  return {"IF ERRORLEVEL 2 GOTO " + file, "IF ERRORLEVEL 1 echo 1>" + file, ":" + file};
}

// What GAP.COM reported for one block size.
struct GapReport {
  std::string nop_code, zed_code;
  std::set<std::string> nop_changed, zed_changed;
  std::string chain;
};

GapReport parse_gap(const std::string& text) {
  GapReport report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string label, word;
    words >> label;
    if (label == "CHAIN") {
      words >> report.chain;
      continue;
    }
    std::string& code = label == "NOP" ? report.nop_code : report.zed_code;
    std::set<std::string>& changed = label == "NOP" ? report.nop_changed : report.zed_changed;
    words >> code;
    while (words >> word) changed.insert(word);
  }
  return report;
}

std::string hex(uint32_t value) {
  std::ostringstream text;
  text << std::uppercase << std::hex << value;
  return text.str();
}

std::string listed(const std::set<std::string>& paragraphs) {
  std::string text;
  for (const std::string& p : paragraphs) text += " " + p;
  return text;
}

// The block ZED needs, in paragraphs, as its linker script worked it out.
uint32_t need_paragraphs() {
  const auto symbols = zed::dos_check::elf_symbols(dos_build_dir() + "/platform/dos/zed.elf");
  if (!symbols || !symbols->count("zed_need_paragraphs")) {
    ADD_FAILURE() << "no symbols in zed.elf";
    return 0;
  }
  return symbols->at("zed_need_paragraphs");
}

// The chain of memory blocks is whole, and ZED changed nothing above its block that the program
// doing nothing left alone.
void expect_nothing_outside(const GapReport& report) {
  EXPECT_EQ(report.chain, "Z") << "the chain of memory blocks is broken";
  EXPECT_EQ(report.nop_code, "0");
  for (const std::string& p : report.zed_changed) {
    EXPECT_TRUE(report.nop_changed.count(p))
        << "ZED changed paragraph " << p << " above its block; NOP changed"
        << listed(report.nop_changed);
  }
}

const std::string kNop("\xB8\x00\x4C\xCD\x21", 5);  // MOV AX,4C00h; INT 21h

enum class Outcome { kRuns, kRefuses, kNotLoaded };

struct BlockCase {
  const char* what;
  uint32_t paragraphs;
  Outcome outcome;
};

// Holes that leave ZED a block well above, just at and below what it needs, down to the smallest
// block DOSBox loads a .COM file into (the file, 16 bytes and 512 more) and below that. Each
// first runs a program that does nothing, in the same place: DOSBox's loader writes a word at
// FFFEh of the segment whatever the block's size, and the program's exit call pushes its return
// address below it. ZED may change no other paragraph of the memory above its block.
TEST_F(DosboxRun, EveryBlockSizeZedRunsOrRefusesAndWritesNothingOutside) {
  const uint32_t need = need_paragraphs();
  ASSERT_NE(need, 0u);
  const uint32_t file =
      static_cast<uint32_t>(std::filesystem::file_size(dos_build_dir() + "/ZED.COM"));
  const uint32_t smallest_loaded = (file + 16) / 16 + 0x20;
  const std::vector<BlockCase> cases = {
      {"96 KiB", 0x1800, Outcome::kRuns},
      {"32 KiB", 0x800, Outcome::kRuns},
      {"what ZED needs", need, Outcome::kRuns},
      {"a paragraph less", need - 1, Outcome::kRefuses},
      {"the smallest DOSBox loads", smallest_loaded, Outcome::kRefuses},
      {"too small to load", smallest_loaded - 1, Outcome::kNotLoaded},
  };

  // A plain run first: ZED with the memory it needs, its output as it always was.
  std::vector<std::string> batch = {"ZED COM1 >BEFORE.TXT"};
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    batch.push_back("GAP " + hex(cases[i].paragraphs) + " GAP" + n + ".TXT >OUT" + n + ".TXT");
  }
  batch.push_back("MEM >MEM.TXT");
  batch.push_back("ZED COM1 >AFTER.TXT");
  RunSpec spec;
  spec.batch = batch;
  spec.files = {{"NOP.COM", kNop}};
  RunResult result = run(spec);

  const std::string normal = result.file("BEFORE.TXT").value_or("");
  // No serial port in this PC: the plain run finds no UART at COM1 and ends with exit code 1.
  ASSERT_NE(normal.find("No UART answers at port 3F8 -- no command sent!"), std::string::npos)
      << "no plain run in " << result.folder;
  const std::string refusal =
      "ZED needs " + std::to_string((need + 63) / 64) + " KiB of free memory.\r\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const BlockCase& c = cases[i];
    SCOPED_TRACE(std::string(c.what) + ", a block of " + hex(c.paragraphs) + "h paragraphs");
    const std::string n = std::to_string(i);
    const std::string text = result.file("GAP" + n + ".TXT").value_or("");
    ASSERT_NE(text, "") << "no report in " << result.folder;
    const GapReport report = parse_gap(text);
    expect_nothing_outside(report);
    // The loader's word lands in the paragraph FFFh of the segment, above the block when the
    // block is smaller: so the block is the size asked for.
    if (c.paragraphs < 0x1000) {
      EXPECT_EQ(listed(report.nop_changed), " " + hex(0xFFE - c.paragraphs)) << "the hole's size";
    }
    for (const std::string& p : report.zed_changed) {
      EXPECT_TRUE(report.nop_changed.count(p))
          << "ZED changed paragraph " << p << " above its block; NOP changed"
          << listed(report.nop_changed);
    }
    const std::string out = result.file("OUT" + n + ".TXT").value_or("(none)");
    switch (c.outcome) {
      case Outcome::kRuns:
        EXPECT_EQ(report.zed_code, "1") << "no UART at COM1";
        EXPECT_EQ(out, normal);
        break;
      case Outcome::kRefuses:
        EXPECT_EQ(report.zed_code, "1");
        EXPECT_EQ(out, refusal);
        break;
      case Outcome::kNotLoaded:
        EXPECT_EQ(report.zed_code, "R8") << "DOS should refuse with too little memory (8)";
        EXPECT_EQ(out, "");
        break;
    }
  }
  EXPECT_NE(result.file("MEM.TXT").value_or("").find("free conventional memory"), std::string::npos)
      << "MEM failed afterwards";
  EXPECT_EQ(result.file("AFTER.TXT").value_or("(none)"), normal);
}

// The sending road in a block of just what ZED needs, with its receive handler busy (the peer
// echoes): the pauses, the interrupts and the driver all stay inside the block.
TEST_F(DosboxRun, InJustTheBlockItNeedsZedSendsAsBefore) {
  const uint32_t need = need_paragraphs();
  ASSERT_NE(need, 0u);
  NullModemPeer peer(true);
  RunSpec spec;
  spec.batch = {"GAP " + hex(need) + " GAP.TXT >OUT.TXT"};
  spec.files = {{"NOP.COM", kNop}};
  spec.serial1 = nullmodem_line(peer.port(), false);
  RunResult result = run(spec);
  const GapReport report = parse_gap(result.file("GAP.TXT").value_or(""));
  expect_nothing_outside(report);
  EXPECT_EQ(report.zed_code, "0");
  EXPECT_NE(result.file("OUT.TXT").value_or("").find("Offhook command sent."), std::string::npos)
      << "in " << result.folder;
  std::string data;
  for (const PeerEvent& e : peer.events()) {
    if (e.kind == PeerEvent::kData) data += static_cast<char>(e.value);
  }
  EXPECT_EQ(data, "ATH1\r\n");
}

// Both refusals come before ZED touches the port: the lines RAISE put up and the probe's own
// state (its S) are still there, where a run of ZED would have dropped DTR, RTS and OUT2.
TEST_F(DosboxRun, RefusalsTellWhatZedNeedsAndTouchNoPort) {
  const uint32_t need = need_paragraphs();
  ASSERT_NE(need, 0u);
  std::vector<std::string> batch = {"RAISE", "PROBE S BEFORE.PRB", "ZED86 COM1 >OLD.TXT"};
  for (const std::string& line : record_exit_code_one("OLDCODE.TXT")) batch.push_back(line);
  batch.push_back("PROBE MIDDLE.PRB");
  batch.push_back("GAP " + hex(need - 1) + " GAP.TXT >SMALL.TXT");
  batch.push_back("PROBE AFTER.PRB");
  RunSpec spec;
  spec.batch = batch;
  spec.files = {{"NOP.COM", kNop}};
  spec.serial1 = "dummy";  // a UART with nothing on its line
  RunResult result = run(spec);

  EXPECT_EQ(result.file("OLD.TXT").value_or("(none)"), "ZED needs a 386 or later.\r\n");
  EXPECT_EQ(result.file("OLDCODE.TXT").value_or("(none)"), "1\r\n") << "exit code not 1";
  const GapReport report = parse_gap(result.file("GAP.TXT").value_or(""));
  expect_nothing_outside(report);
  EXPECT_EQ(report.zed_code, "1");
  EXPECT_EQ(result.file("SMALL.TXT").value_or("(none)"),
            "ZED needs " + std::to_string((need + 63) / 64) + " KiB of free memory.\r\n");

  const std::string before = result.file("BEFORE.PRB").value_or("");
  ASSERT_EQ(before.size(), 10u) << "no probe record in " << result.folder;
  ASSERT_NE(before[7], 0) << "RAISE left MCR 0";
  EXPECT_EQ(result.file("MIDDLE.PRB").value_or(""), before) << "the older processor's road";
  EXPECT_EQ(result.file("AFTER.PRB").value_or(""), before) << "the small block's road";
}

}  // namespace
}  // namespace zed::dosbox
