// Keys as terminals send them (xterm, the Linux console, rxvt): every complete sequence is one
// key, known to the PC or not; an open one waits for its next byte until the line is quiet;
// and one at the "Press any key" prompt ends the wait.
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/keyboards.h"
#include "platform/terminal/key_decoder.h"

namespace {

using zed::host::Key;
using zed::host::Nanos;
using zed::terminal::KeyDecoder;

using Keys = std::vector<std::vector<int>>;

Keys keys_of(const std::deque<Key>& keys) {
  Keys out;
  for (const Key& k : keys) {
    out.push_back(k.length == 1 ? std::vector<int>{k.bytes[0]}
                                : std::vector<int>{k.bytes[0], k.bytes[1]});
  }
  return out;
}

Keys decoded(const std::string& bytes) {
  std::deque<Key> keys;
  zed::terminal::decode_terminal_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      keys);
  return keys_of(keys);
}

constexpr int kEscKey = 27;  // also what a sequence the PC has no key for gives

struct SequenceCase {
  const char* name;
  const char* bytes;
  Keys keys;
};

const SequenceCase kSequences[] = {
    // xterm
    {"XtermF1", "\x1bOP", {{0, 59}}},
    {"XtermF2", "\x1bOQ", {{0, 60}}},
    {"XtermF3", "\x1bOR", {{0, 61}}},
    {"XtermF4", "\x1bOS", {{0, 62}}},
    {"XtermF5", "\x1b[15~", {{0, 63}}},
    {"XtermF6", "\x1b[17~", {{0, 64}}},
    {"XtermF7", "\x1b[18~", {{0, 65}}},
    {"XtermF8", "\x1b[19~", {{0, 66}}},
    {"XtermF9", "\x1b[20~", {{0, 67}}},
    {"XtermF10", "\x1b[21~", {{0, 68}}},
    {"XtermF11", "\x1b[23~", {{0, 133}}},
    {"XtermF12", "\x1b[24~", {{0, 134}}},
    {"XtermShiftF1", "\x1b[1;2P", {{0, 84}}},
    {"XtermCtrlF5", "\x1b[15;5~", {{0, 98}}},
    {"XtermAltF12", "\x1b[24;3~", {{0, 140}}},
    {"XtermArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {{0, 72}, {0, 80}, {0, 77}, {0, 75}}},
    {"XtermShiftUp", "\x1b[1;2A", {{0, 72}}},
    {"XtermCtrlLeft", "\x1b[1;5D", {{0, 115}}},
    {"XtermAltRight", "\x1b[1;3C", {{0, 157}}},
    {"XtermCtrlAltDown", "\x1b[1;7B", {{0, 145}}},
    {"XtermHomeEnd", "\x1b[H\x1b[F\x1bOH\x1bOF", {{0, 71}, {0, 79}, {0, 71}, {0, 79}}},
    {"XtermInsertDeletePages",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {{0, 82}, {0, 83}, {0, 73}, {0, 81}}},
    {"XtermF13", "\x1b[25~", {{kEscKey}}},
    {"XtermMenu", "\x1b[29~", {{kEscKey}}},
    {"XtermShiftTab", "\x1b[Z", {{0, 15}}},
    {"XtermMetaShiftTab", "\x1b[1;9Z", {{0, 15}}},
    {"XtermOldShiftF1", "\x1bO2P", {{0, 84}}},
    {"BracketedPasteMarkers", "\x1b[200~x\x1b[201~", {{kEscKey}, {'x'}, {kEscKey}}},
    {"IntermediateByte", "\x1b[1 q", {{kEscKey}}},
    {"PrivateParameters", "\x1b[?1;2c", {{kEscKey}}},
    {"AltX", "\x1bx", {{0, 45}}},
    {"AltShiftX", "\x1bX", {{0, 45}}},
    {"AltDigit",
     "\x1b"
     "1",
     {{0, 120}}},
    {"AltEnter", "\x1b\r", {{0, 28}}},
    {"AltBracket", "\x1b]", {{0, 27}}},
    {"AltExclamation", "\x1b!", {{'!'}}},
    {"AltEAcute", "\x1b\xc3\xa9", {{0x82}}},
    // The Linux console
    {"LinuxF1ToF5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {{0, 59}, {0, 60}, {0, 61}, {0, 62}, {0, 63}}},
    {"LinuxUnknownBracketKey", "\x1b[[Z", {{kEscKey}}},
    {"LinuxHomeEnd", "\x1b[1~\x1b[4~", {{0, 71}, {0, 79}}},
    {"LinuxKeypad5", "\x1b[G", {{0, 76}}},
    // rxvt
    {"RxvtF1", "\x1b[11~", {{0, 59}}},
    {"RxvtShiftUp", "\x1b[a", {{0, 72}}},
    {"RxvtCtrlUp", "\x1bOa", {{0, 141}}},
    {"RxvtShiftInsert", "\x1b[2$", {{0, 82}}},
    {"RxvtShiftF11", "\x1b[23$", {{0, 135}}},
    {"RxvtCtrlF1", "\x1b[11^", {{0, 94}}},
    {"RxvtCtrlShiftF1", "\x1b[11@", {{0, 94}}},
    {"KeypadEnterAndDigit", "\x1bOM\x1bOp", {{13}, {'0'}}},
    // Characters
    {"Ascii", "a", {{'a'}}},
    {"CtrlC", "\x03", {{3}}},
    {"Enter", "\r", {{13}}},
    {"Backspace", "\x7f", {{8}}},
    {"Utf8EAcute", "\xc3\xa9", {{0x82}}},
    {"Utf8Shade", "\xe2\x96\x92", {{0xB1}}},
    {"Utf8EuroHasNoGlyph", "\xe2\x82\xac", {{'?'}}},
    {"Utf8FourBytes", "\xf0\x9f\x98\x80", {{'?'}}},
    {"InvalidFF", "\xff", {{0xFF}}},
    {"InvalidLoneContinuation", "\x80", {{0x80}}},
    {"LeadThenAscii",
     "\xc3"
     "a",
     {{0xC3}, {'a'}}},
    {"Overlong", "\xc0\xaf", {{0xC0}, {0xAF}}},
    {"OverlongThreeBytes", "\xe0\x80\x80", {{0xE0}, {0x80}, {0x80}}},
    {"Surrogate", "\xed\xa0\x80", {{0xED}, {0xA0}, {0x80}}},
    // Cut off at the end of all there is: taken as it stands
    {"LoneEsc", "\x1b", {{kEscKey}}},
    {"EscBracketIsAltBracket", "\x1b[", {{0, 26}}},
    {"EscOIsAltO", "\x1bO", {{0, 24}}},
    {"OpenSequence", "\x1b[1;5", {{kEscKey}}},
    {"OpenUtf8", "\xe2\x82", {{0xE2}, {0x82}}},
    {"EscThenSequence", "\x1b\x1b[A", {{kEscKey}, {0, 72}}},
    {"EscThenInvalid", "\x1b\xff", {{kEscKey}, {0xFF}}},
    {"SequenceBrokenByAControl", "\x1b[1\x03", {{kEscKey}, {3}}},
    {"KeysAroundASequence", "a\x1b[Ab", {{'a'}, {0, 72}, {'b'}}},
};
// One test over the whole table (a process per case would cost the suite more than the cases
// do); a failure names its case.
TEST(TerminalSequence, IsOneKeyEach) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.bytes), c.keys);
  }
}

constexpr Nanos kMs = 1000000;

struct Fed {
  Nanos at;
  std::string bytes;
};

Keys fed(KeyDecoder& decoder, const std::vector<Fed>& reads, Nanos settle_at) {
  std::deque<Key> keys;
  for (const Fed& f : reads) {
    decoder.feed(reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size(), f.at, keys);
  }
  decoder.settle(settle_at, keys);
  return keys_of(keys);
}

TEST(KeyDecoderTiming, ALoneEscIsAKeyAfterFiftyMillisecondsOfQuiet) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.deadline(), zed::host::kNever);
  EXPECT_EQ(fed(decoder, {{10 * kMs, "\x1b"}}, 59 * kMs), Keys{});
  EXPECT_EQ(decoder.deadline(), 60 * kMs);
  EXPECT_EQ(fed(decoder, {}, 60 * kMs), Keys{{kEscKey}});
  EXPECT_EQ(decoder.deadline(), zed::host::kNever);
}

TEST(KeyDecoderTiming, ASequenceSplitOverReadsIsOneKey) {
  KeyDecoder decoder;
  EXPECT_EQ(fed(decoder, {{0, "\x1b"}, {30 * kMs, "[1;"}, {60 * kMs, "5"}}, 100 * kMs), Keys{});
  EXPECT_EQ(decoder.deadline(), 110 * kMs) << "the quiet counts from the last byte";
  EXPECT_EQ(fed(decoder, {{101 * kMs, "A"}}, 101 * kMs), (Keys{{0, 141}}));
  EXPECT_EQ(fed(decoder, {{0, "\xe2"}, {kMs, "\x82\xac"}}, kMs), Keys{{'?'}});
}

TEST(KeyDecoderTiming, BytesAfterTheQuietBeginAKeyOfTheirOwn) {
  KeyDecoder decoder;
  // Nobody looked while the line was quiet: the Esc is still a key before the x.
  EXPECT_EQ(fed(decoder, {{0, "\x1b"}, {50 * kMs, "x"}}, 50 * kMs), (Keys{{kEscKey}, {'x'}}));
  EXPECT_EQ(fed(decoder, {{100 * kMs, "\x1b"}, {149 * kMs, "x"}}, 149 * kMs), (Keys{{0, 45}}));
}

// The prompt with a terminal keyboard on a pipe and virtual time: each of these ends the wait,
// and only the lone Esc waits for the quiet.
TEST(KeyAtThePrompt, EverySequenceEndsTheWait) {
  const struct {
    const char* bytes;
    Nanos waited;
  } cases[] = {
      {"\x1b[25~", 0},     {"\x1b[1;9Z", 0}, {"\x1b[200~", 0},
      {"\xe2\x82\xac", 0}, {"\xff", 0},      {"\x1b", KeyDecoder::kQuiet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = c.bytes;
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    zed::host::VirtualClock clock;
    zed::posix::TerminalKeyboard keys(fds[0], clock);
    zed::host::NullRenderer output;
    zed::host::HostConsole console(clock, keys, output);
    EXPECT_EQ(zed::host::run_program(console, "COM5"), 0);
    EXPECT_EQ(console.screen().row_text(5).substr(0, 17), " Calling syntax: ");
    EXPECT_EQ(clock.now(), c.waited);
    EXPECT_TRUE(keys.at_end() || !keys.pending()) << "one key, nothing left over";
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
