// The timing diagram: each road of the program on the simulated PC drawn as the account ends
// with it, in box-drawing characters and in ASCII; and records that would not fit 80 columns
// drawn byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_diagram.h"
#include "platform/line/line_record.h"
#include "platform/sim/pc.h"
#include "virtual_console.h"

namespace {

using zed::host::Charset;
using zed::host::Nanos;
using zed::line::LineEvent;
using zed::line::LineRecord;

// The crowd records below write their times in these, so 2000 * kMs is two seconds.
constexpr Nanos kMs = 1000000;

// Display columns of a UTF-8 line: every byte but a continuation byte starts one.
int columns(const std::string& line) {
  int n = 0;
  // The line's size() would overstate its width: ╱ is the three bytes E2 95 B1, of which only E2
  // passes the mask test, so it counts as one column. This holds as long as each character drawn
  // is one column wide.
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

// The last line gets its newline too, which is why the pictures below close their raw string on a
// line of its own. An empty row survives as an empty line.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One run of the program on the simulated PC, on virtual time; the record of COM2's line.
LineRecord road(zed::sim::Scenario scenario, const char* arguments) {
  zed::testing_console::VirtualConsole vc;
  // The names are bound by reference, so the PC and the console work on the one clock held in vc.
  auto& [clock, keys, output, console] = vc;
  zed::sim::SimulatedPc pc(clock, scenario);
  // The PC has to be installed before the program runs, since run_program is given only the
  // console and the arguments.
  zed::host::install_machine(&pc);
  zed::host::run_program(console, arguments);
  // The installed pointer refers to a local, so it is taken back before pc is destroyed.
  zed::host::install_machine(nullptr);
  return pc.modem(2).record();
}

struct RoadCase {
  const char* name;
  zed::sim::Scenario scenario;
  const char* arguments;
  Charset charset;
  // The whole drawing as joined() gives it, title line and time axis included.
  const char* picture;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << c.name;
}

class RoadDiagram : public ::testing::TestWithParam<RoadCase> {};

TEST_P(RoadDiagram, DrawsTheRoadAsTheAccountEndsWithIt) {
  const RoadCase& c = GetParam();
  const std::vector<std::string> lines =
      zed::line::line_diagram(road(c.scenario, c.arguments), c.charset);
  // Comparing one joined text makes a failure show the two pictures as a line-by-line difference.
  EXPECT_EQ(joined(lines), c.picture);
  for (const std::string& line : lines) EXPECT_LE(columns(line), 80) << line;
}

const RoadCase kRoads[] = {
    {"OffHook", zed::sim::Scenario::kIdle, "COM2", Charset::kUtf8,
     R"(The line, in seconds (╱╱: a pause drawn short):
DTR  ┌┐         ┌───╱╱───────────────────────────────────────────────╱╱────┐
    ─┘└───╱╱────┘                                                          └───
RTS  ┌────╱╱────────╱╱───────────────────────────────────────────────╱╱─────┐
    ─┘                                                                      └──
TXD ──────╱╱────────╱╱────┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌─────────────────────────╱╱────────
                          └─┘└─┘└─┘└─┘└─┘└─┘
                           A  T  H  1  CR LF
RXD ──────╱╱────────╱╱───────┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌────╱╱────────
                             └─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘
                              A  T  H  1  CR CR LF O  K  CR LF LF
DCD
    ──────╱╱────────╱╱───────────────────────────────────────────────╱╱────────
    ┬─────╱╱────┬───╱╱────┬──────────────────────────────────────┬───╱╱────┬───
    0.000       0.988     1.977                                  2.085    2.999
)"},
    {"OnHook", zed::sim::Scenario::kIdle, "COM2 X", Charset::kUtf8,
     R"(The line, in seconds (╱╱: a pause drawn short):
DTR  ┌┐         ┌───╱╱───────────────────────────────────────────────╱╱────┐
    ─┘└───╱╱────┘                                                          └───
RTS  ┌────╱╱────────╱╱───────────────────────────────────────────────╱╱─────┐
    ─┘                                                                      └──
TXD ──────╱╱────────╱╱────┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌─────────────────────────╱╱────────
                          └─┘└─┘└─┘└─┘└─┘└─┘
                           A  T  H  0  CR LF
RXD ──────╱╱────────╱╱───────┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌┐ ┌────╱╱────────
                             └─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘└─┘
                              A  T  H  0  CR CR LF O  K  CR LF LF
DCD
    ──────╱╱────────╱╱───────────────────────────────────────────────╱╱────────
    ┬─────╱╱────┬───╱╱────┬──────────────────────────────────────┬───╱╱────┬───
    0.000       0.988     1.977                                  2.085    2.999
)"},
    {"Carrier", zed::sim::Scenario::kCarrier, "COM2", Charset::kUtf8,
     R"(The line, in seconds (╱╱: a pause drawn short):
DTR ───────────────────────────────────────────────────────────────────────────

RTS ───────────────────────────────────────────────────────────────────────────

TXD ───────────────────────────────────────────────────────────────────────────

RXD ───────────────────────────────────────────────────────────────────────────

DCD ───────────────────────────────────────────────────────────────────────────

    ┬──────────────────────────────────────────────────────────────────────────
    0.000
)"},
    {"OffHookInAscii", zed::sim::Scenario::kIdle, "COM2", Charset::kAscii,
     R"(The line, in seconds (//: a pause drawn short):
DTR  ++         +---//-----------------------------------------------//----+
    -++---//----+                                                          +---
RTS  +----//--------//-----------------------------------------------//-----+
    -+                                                                      +--
TXD ------//--------//----+ ++ ++ ++ ++ ++ +-------------------------//--------
                          +-++-++-++-++-++-+
                           A  T  H  1  CR LF
RXD ------//--------//-------+ ++ ++ ++ ++ ++ ++ ++ ++ ++ ++ ++ +----//--------
                             +-++-++-++-++-++-++-++-++-++-++-++-+
                              A  T  H  1  CR CR LF O  K  CR LF LF
DCD
    ------//--------//-----------------------------------------------//--------
    +-----//----+---//----+--------------------------------------+---//----+---
    0.000       0.988     1.977                                  2.085    2.999
)"},
};
// The case's name becomes the end of the test's name, so it must be unique within the table and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Roads, RoadDiagram, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// Records that would crowd the picture: bytes handed over all at once, a flood, a line that
// never settles.
struct CrowdCase {
  const char* name;
  // Fills an empty record; the test calls it once and draws the result in both character sets.
  void (*fill)(LineRecord& record);
  const char* txd_text;  // what the text under TXD holds, trimmed
  // An empty string here or above means that no text row is expected under that wire.
  const char* rxd_text;
};

void note_all_at_once(LineRecord& r) {
  // One read brought the answer: each byte still gets its own place.
  for (char c : std::string("ATH1\r\n")) r.note(2000 * kMs, LineEvent::kTxd, c);
  // Both bytes carry the same time, yet the row expected under RXD is "O  K", side by side.
  for (char c : std::string("OK")) r.note(2100 * kMs, LineEvent::kRxd, c);
}

// 5000 bytes at one instant cannot each have a place in 80 columns, so the text expected under RXD
// is their count. The two DTR changes put edges at 0 and 3 seconds, on either side of the flood.
void note_flood(LineRecord& r) {
  r.note(0, LineEvent::kDtr, 1);
  // The cast wraps at 256, so the flood runs through every byte value, control characters and
  // bytes above 0x7F included.
  for (int i = 0; i < 5000; ++i) r.note(1000 * kMs, LineEvent::kRxd, static_cast<uint8_t>(i));
  r.note(3000 * kMs, LineEvent::kDtr, 0);
}

void note_restless(LineRecord& r) {
  // DCD alternates each half second from 0 to 149.5 s, which gives 299 changes, far more than
  // there are columns.
  for (int i = 0; i < 300; ++i) r.note(static_cast<Nanos>(i) * 500 * kMs, LineEvent::kDcd, i & 1);
  // Noted last but timed at one second, so the record gets it out of time order, and its letter
  // must still appear under TXD.
  r.note(1000 * kMs, LineEvent::kTxd, 'A');
}

void PrintTo(const CrowdCase& c, std::ostream* os) {
  *os << c.name;
}

class CrowdedDiagram : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(CrowdedDiagram, FitsEightyColumnsWithEveryRowNamed) {
  const CrowdCase& c = GetParam();
  LineRecord record;
  c.fill(record);
  // The same texts and row names are expected in both character sets; only the strokes may differ.
  for (Charset charset : {Charset::kUtf8, Charset::kAscii}) {
    const std::vector<std::string> lines = zed::line::line_diagram(record, charset);
    std::vector<std::string> names;
    std::string txd_text, rxd_text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(columns(lines[i]), 80) << lines[i];
      // No escape character may reach the drawing, whatever bytes the record holds.
      EXPECT_EQ(lines[i].find('\x1b'), std::string::npos);
      if (charset == Charset::kAscii) {
        for (unsigned char ch : lines[i]) EXPECT_LT(ch, 0x80) << lines[i];
      }
      // Rows that continue a wire, and the axis, start with a space, so a row that doesn't is
      // either a wire's first row or the title. The title is why "The" leads the expected names.
      if (lines[i].size() >= 3 && lines[i][0] != ' ') names.push_back(lines[i].substr(0, 3));
      // A wire takes two rows, high level above low, so its text sits two below the row with its
      // name.
      const bool under_txd = i >= 2 && lines[i - 2].rfind("TXD", 0) == 0;
      const bool under_rxd = i >= 2 && lines[i - 2].rfind("RXD", 0) == 0;
      const size_t first = lines[i].find_first_not_of(' ');
      // When a wire has no text, the row found here is the next wire's, which starts with its name
      // and not a space, and the text stays empty.
      const bool text_row = lines[i].rfind(' ', 0) == 0 && first != std::string::npos;
      // Blanks are cut from the front only, so trailing ones would fail the comparison.
      if (under_txd && text_row) txd_text = lines[i].substr(first);
      if (under_rxd && text_row) rxd_text = lines[i].substr(first);
    }
    // The order is checked as well, and a row drawn twice or left out fails.
    EXPECT_EQ(names, (std::vector<std::string>{"The", "DTR", "RTS", "TXD", "RXD", "DCD"}));
    EXPECT_EQ(txd_text, c.txd_text);
    EXPECT_EQ(rxd_text, c.rxd_text);
  }
}

const CrowdCase kCrowds[] = {
    {"AllAtOnce", note_all_at_once, "A  T  H  1  CR LF", "O  K"},
    {"Flood", note_flood, "", "5000 bytes"},
    {"Restless", note_restless, "A", ""},
};
INSTANTIATE_TEST_SUITE_P(Crowds, CrowdedDiagram, ::testing::ValuesIn(kCrowds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
