// The waveform file as text: its header, each wire's changes to the microsecond for frames
// with parity and two stop bits, bytes that one read handed over together, and modem-line
// changes that a microsecond would merge.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"

namespace {

using zed::host::Nanos;
using zed::line::LineEvent;
using zed::line::LineRecord;
using zed::line::VcdTimes;

constexpr Nanos kUs = 1000;

std::string vcd_text(const LineRecord& record, VcdTimes times = VcdTimes::kSimulated) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  zed::line::write_line_vcd(out, record, times);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

struct Change {
  uint64_t at;
  int value;
  bool operator==(const Change& o) const { return at == o.at && value == o.value; }
};
void PrintTo(const Change& c, std::ostream* os) {
  *os << c.value << "@" << c.at;
}

// Each wire's value at #0 and its changes after, by name, as a reader of the file finds them.
struct Dump {
  std::vector<std::string> names;  // in the order declared
  std::map<std::string, int> initial;
  std::map<std::string, std::vector<Change>> changes;
  std::string header;
};

Dump parse(const std::string& text) {
  Dump dump;
  std::map<char, std::string> wire;
  std::istringstream in(text);
  std::string line;
  bool body = false, in_dumpvars = false;
  uint64_t now = 0;
  while (std::getline(in, line)) {
    if (!body) {
      dump.header += line + "\n";
      char code;
      char name[16];
      if (std::sscanf(line.c_str(), "$var wire 1 %c %15s $end", &code, name) == 2) {
        wire[code] = name;
        dump.names.push_back(name);
      }
      if (line == "$enddefinitions $end") body = true;
      continue;
    }
    if (line == "$dumpvars") in_dumpvars = true;
    if (line == "$end") in_dumpvars = false;
    if (line.empty() || line[0] == '$') continue;
    if (line[0] == '#') {
      now = std::strtoull(line.c_str() + 1, nullptr, 10);
      continue;
    }
    const std::string& name = wire[line[1]];
    if (in_dumpvars) {
      dump.initial[name] = line[0] - '0';
    } else {
      dump.changes[name].push_back(Change{now, line[0] - '0'});
    }
  }
  return dump;
}

TEST(LineVcd, DeclaresEightWiresInMicrosecondsAndSaysWhereTheTimesCameFrom) {
  LineRecord record;
  const Dump sim = parse(vcd_text(record, VcdTimes::kSimulated));
  EXPECT_EQ(sim.names,
            (std::vector<std::string>{"TXD", "RXD", "DTR", "RTS", "CTS", "DSR", "DCD", "RI"}));
  EXPECT_NE(sim.header.find("$timescale 1 us $end"), std::string::npos);
  EXPECT_NE(sim.header.find("simulation's own times"), std::string::npos);
  const Dump device = parse(vcd_text(record, VcdTimes::kDevice));
  EXPECT_NE(device.header.find("the times the bytes left"), std::string::npos);
  EXPECT_NE(device.header.find("whichever is later"), std::string::npos);
  // The line at rest marks; a modem line the record never names is low.
  EXPECT_EQ(sim.initial.at("TXD"), 1);
  EXPECT_EQ(sim.initial.at("RXD"), 1);
  EXPECT_EQ(sim.initial.at("DCD"), 0);
}

struct FrameCase {
  const char* name;
  uint16_t divisor;
  uint8_t lcr;
  uint8_t byte;
  std::vector<int> bits;  // the levels bit by bit, start bit first, up to the last stop bit
};
void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameBits : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBits, DrawsStartDataLowBitFirstParityAndStopAtTheLinesRate) {
  const FrameCase& c = GetParam();
  LineRecord record;
  record.start(1000 * kUs);
  record.note_frame(1000 * kUs, c.divisor, c.lcr);
  const Nanos at = 5000 * kUs;
  record.note(at, LineEvent::kTxd, c.byte);
  const Dump dump = parse(vcd_text(record));

  std::vector<Change> want;
  int level = 1;
  for (size_t k = 0; k < c.bits.size(); ++k) {
    if (c.bits[k] == level) continue;
    level = c.bits[k];
    // Bit k starts k bit times after the start bit: divisor / 115200 s each.
    const Nanos ns = (at - 1000 * kUs) + k * c.divisor * 1000000000ull / 115200;
    want.push_back(Change{(ns + 500) / 1000, level});
  }
  EXPECT_EQ(dump.changes.count("TXD") ? dump.changes.at("TXD") : std::vector<Change>{}, want);
  EXPECT_FALSE(dump.changes.count("RXD"));
}

const FrameCase kFrames[] = {
    {"b1200_8N1", 96, 0x03, 0x41, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1}},
    {"b9600_7E1", 12, 0x1A, 0x41, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1}},  // two ones: even bit 0
    {"b9600_7O1", 12, 0x0A, 0x41, {0, 1, 0, 0, 0, 0, 0, 1, 1, 1}},
    {"b300_8N2", 384, 0x07, 0xFE, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"b115200_8N1", 1, 0x03, 0x55, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
    {"b2400_5M1", 48, 0x28, 0x00, {0, 0, 0, 0, 0, 0, 1, 1}},  // mark parity: always 1
};
INSTANTIATE_TEST_SUITE_P(Frames, FrameBits, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineVcd, BytesOneReadHandedOverTogetherFollowEachOtherOnTheWire) {
  LineRecord record;
  record.note_frame(0, 96, 0x03);
  for (char c : std::string("OK\r")) record.note(10000 * kUs, LineEvent::kRxd, c);
  const Dump dump = parse(vcd_text(record, VcdTimes::kDevice));
  // Each start bit's falling edge: one character time (10 bits of 833.33 us) after the last.
  std::vector<uint64_t> falls;
  for (const Change& c : dump.changes.at("RXD")) {
    if (c.value == 0 && (falls.empty() || c.at - falls.back() > 8000)) falls.push_back(c.at);
  }
  EXPECT_EQ(falls, (std::vector<uint64_t>{10000, 18333, 26667}));
}

TEST(LineVcd, ModemLinesChangeWhenTheRecordSaysAndNoChangeHidesAnother) {
  LineRecord record;
  record.note(0, LineEvent::kDtr, 1);        // named at the start: high from #0
  record.note(3 * kUs, LineEvent::kRts, 1);  // a rise: low before it
  record.note(5 * kUs + 100, LineEvent::kDtr, 0);
  record.note(5 * kUs + 300, LineEvent::kDtr, 1);  // inside the same microsecond
  record.note(7 * kUs, LineEvent::kDtr, 1);        // no change
  record.note(2000000 * kUs, LineEvent::kDcd, 1);
  record.note(4 * kUs, LineEvent::kCts, 0);  // first read low: low all along
  const Dump dump = parse(vcd_text(record));
  EXPECT_EQ(dump.initial.at("DTR"), 1);
  EXPECT_EQ(dump.initial.at("RTS"), 0);
  EXPECT_EQ(dump.changes.at("DTR"), (std::vector<Change>{{5, 0}, {6, 1}}));
  EXPECT_EQ(dump.changes.at("RTS"), (std::vector<Change>{{3, 1}}));
  EXPECT_EQ(dump.changes.at("DCD"), (std::vector<Change>{{2000000, 1}}));
  EXPECT_EQ(dump.initial.at("CTS"), 0);
  EXPECT_FALSE(dump.changes.count("CTS"));
}

}  // namespace
