// The simulated modem: command mode (echo, result codes, hook, DTR modes), its timing at 1200
// baud, characters at another rate, and XON/XOFF when it sends.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/host/clock.h"
#include "platform/line/line_frame.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart_line.h"

namespace {

using zed::host::kNever;
using zed::host::Nanos;
using zed::line::character_time;
using zed::line::kFrame1200_8N1;
using zed::line::LineEvent;
using zed::line::LineFrame;
using zed::sim::DtrMode;
using zed::sim::Modem;
using zed::sim::ReceivedCharacter;

// Expected times in these tests are written as multiples of this, so they hold whatever number of
// nanoseconds a character takes.
const Nanos kChar = character_time(kFrame1200_8N1);
// Modem control register values: 0x0B sets DTR (bit 0), RTS (bit 1) and OUT2 (bit 3). 0x0A differs
// in bit 0 alone, so going from one to the other moves DTR and nothing else.
constexpr uint8_t kDtrRtsOut2 = 0x0B;
constexpr uint8_t kRtsOut2 = 0x0A;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

// The UART's side of the line, played by the test: characters typed back to back at the
// UART's frame, everything the modem sends taken as it arrives.
class ModemTest : public ::testing::Test {
 protected:
  // The clock advances before each hand-over because character_sent takes the time at which a
  // character has finished. Five characters typed from 5 character times therefore start at 5 and
  // end at 10.
  void type(const std::string& text, LineFrame frame = kFrame1200_8N1) {
    for (char c : text) {
      now += character_time(frame);
      modem.character_sent(static_cast<uint8_t>(c), frame.divisor, frame.lcr, now);
    }
  }
  // Everything the modem has to send, as the UART would receive it.
  std::string take_all() {
    std::string out;
    // Each character is taken at exactly the time the modem names, until it has nothing due. A
    // paused modem also reports kNever, so bulk data held back by an XOFF ends the loop too.
    for (Nanos t = modem.next_arrival(); t != kNever; t = modem.next_arrival()) {
      ReceivedCharacter c;
      // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
      // returning a string cannot do.
      EXPECT_TRUE(modem.receive(t, c));
      out.push_back(static_cast<char>(c.byte));
      // The echo of an early character can arrive before the last one typed has ended, so the
      // clock moves only forward. Characters typed next then start after both.
      if (t > now) now = t;
    }
    return out;
  }
  void pins(uint8_t mcr) { modem.control_changed(mcr, now); }

  Modem modem;
  Nanos now = 0;
};

struct CommandCase {
  const char* name;
  const char* typed;
  const char* answer;  // echo and result codes, as sent
  // The hook state once the whole typed text has been handled, not after its first command.
  bool off_hook;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandTest : public ModemTest, public ::testing::WithParamInterface<CommandCase> {};

// All the text is typed before anything is read, so the answer also checks queueing: the echo of a
// second command must come after the result of the first. received() keeps every character as
// typed, backspace and CR included.
TEST_P(CommandTest, EchoesAndAnswers) {
  const CommandCase& c = GetParam();
  type(c.typed);
  EXPECT_EQ(take_all(), c.answer);
  EXPECT_EQ(modem.off_hook(), c.off_hook);
  EXPECT_EQ(modem.received(), c.typed);
}

// A setting takes effect when its line is executed at the CR. ATE0 is thus still echoed in full,
// CR included, and only the next line goes unechoed, while ATV0 and ATQ1 already govern their own
// result. A line with one bad command is refused whole: ATH1J leaves the modem on hook though H1
// alone is valid.
const CommandCase kCommandCases[] = {
    {"at", "AT\r", "AT\r\r\nOK\r\n", false},
    {"off_hook", "ATH1\r\n", "ATH1\r\r\nOK\r\n\n", true},
    {"on_hook", "ATH1\rATH0\r", "ATH1\r\r\nOK\r\nATH0\r\r\nOK\r\n", false},
    {"h_alone_is_h0", "ATH1\rATH\r", "ATH1\r\r\nOK\r\nATH\r\r\nOK\r\n", false},
    {"lower_case_and_spaces", "at h1\r", "at h1\r\r\nOK\r\n", true},
    {"unknown_command", "ATX1\r", "ATX1\r\r\nERROR\r\n", false},
    {"h2", "ATH2\r", "ATH2\r\r\nERROR\r\n", false},
    {"bad_line_changes_nothing", "ATH1J\r", "ATH1J\r\r\nERROR\r\n", false},
    {"echo_off", "ATE0\rATH1\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n", true},
    {"backspace_edits", "ATH2\b1\r", "ATH2\b1\r\r\nOK\r\n", true},
    {"no_at_no_answer", "HELLO\r", "HELLO\r", false},
    {"z_resets", "ATE0H1\rATZ\rAT\r", "ATE0H1\r\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n", false},
    {"d3", "AT&D3\r", "AT&D3\r\r\nERROR\r\n", false},
    {"numeric_results", "ATV0\rATH1\rATX\r", "ATV0\r0\rATH1\r0\rATX\r4\r", true},
    {"v1_back_to_words", "ATV0\rATV1\r", "ATV0\r0\rATV1\r\r\nOK\r\n", false},
    {"quiet_keeps_results_back", "ATQ1\rATH1\rATX\r", "ATQ1\rATH1\rATX\r", true},
    {"q0_answers_again", "ATQ1\rATQ0\r", "ATQ1\rATQ0\r\r\nOK\r\n", false},
    {"z_restores_words_and_results", "ATE0Q1V0\rATZ\r", "ATE0Q1V0\r\r\nOK\r\n", false},
};
// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each profile gets its own modem. The silent one still obeys ATH1 and goes off hook, whereas the
// error one echoes the command but refuses it, so it is on hook both before and after the DTR
// drop.
TEST(ModemProfiles, EachKindAnswersItsOwnWay) {
  struct Case {
    const char* name;
    zed::sim::ModemProfile profile;
    const char* answer;
    bool off_hook;
    bool off_hook_after_drop;
  };
  const Case cases[] = {
      {"hayes", zed::sim::ModemProfile::kHayes, "ATH1\r\r\nOK\r\n", true, true},
      {"hangup-on-dtr", zed::sim::ModemProfile::kHangUpOnDtr, "ATH1\r\r\nOK\r\n", true, false},
      {"silent", zed::sim::ModemProfile::kSilent, "", true, true},
      {"error", zed::sim::ModemProfile::kError, "ATH1\r\r\nERROR\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zed::sim::ModemProfile named;
    ASSERT_TRUE(zed::sim::modem_profile_named(c.name, named));
    EXPECT_EQ(named, c.profile);
    Modem modem(kFrame1200_8N1, c.profile);
    Nanos now = 0;
    // DTR has to be up first, or the later write of kRtsOut2 would not be a drop.
    modem.control_changed(kDtrRtsOut2, now);
    for (char ch : std::string("ATH1\r")) {
      now += kChar;
      // 96 and 0x03 are the divisor and line control value for 1200 baud 8N1 (115,200 / 96 =
      // 1200). Any other pair would arrive as framing errors instead of a command.
      modem.character_sent(static_cast<uint8_t>(ch), 96, 0x03, now);
    }
    std::string out;
    for (Nanos t = modem.next_arrival(); t != kNever; t = modem.next_arrival()) {
      ReceivedCharacter rc;
      ASSERT_TRUE(modem.receive(t, rc));
      out.push_back(static_cast<char>(rc.byte));
      now = t;
    }
    EXPECT_EQ(out, c.answer);
    EXPECT_EQ(modem.off_hook(), c.off_hook);
    modem.control_changed(kRtsOut2, now);
    EXPECT_EQ(modem.off_hook(), c.off_hook_after_drop);
    // ATZ gives the profile's own settings back, not a plain Hayes modem's.
    for (char ch : std::string("AT&D0Z\r")) {
      now += kChar;
      modem.character_sent(static_cast<uint8_t>(ch), 96, 0x03, now);
    }
    // The line just typed sets &D0 before Z, so hang-up mode can be back only if the reset
    // restored it from the profile. Likewise the silent profile must still have its echo off after
    // Z.
    EXPECT_EQ(modem.dtr_mode() == DtrMode::kHangUp,
              c.profile == zed::sim::ModemProfile::kHangUpOnDtr);
    EXPECT_EQ(modem.echo(), c.profile != zed::sim::ModemProfile::kSilent);
  }
  zed::sim::ModemProfile unused;
  EXPECT_FALSE(zed::sim::modem_profile_named("v90", unused));
  EXPECT_FALSE(zed::sim::modem_profile_named("", unused));
}

TEST_F(ModemTest, DtrDropHangsUpOnlyWithAmpersandD2) {
  struct Case {
    const char* command;
    DtrMode mode;
    bool off_hook_after_drop;
  };
  const Case cases[] = {{"AT&D0\r", DtrMode::kIgnore, true},
                        {"AT&D1\r", DtrMode::kCommandMode, true},
                        {"AT&D2\r", DtrMode::kHangUp, false}};
  for (const Case& c : cases) {
    // A new modem clears the mode, hook and carrier left by the case before. The clock is not
    // reset and simply runs on.
    modem = Modem();
    pins(kDtrRtsOut2);
    type(c.command);
    type("ATH1\r");
    // Carrier is raised by hand so that the drop has something to lose: &D2 must take away both
    // hook and carrier, &D0 and &D1 neither.
    modem.set_carrier(true, now);
    EXPECT_EQ(modem.dtr_mode(), c.mode) << c.command;
    pins(kRtsOut2);
    EXPECT_FALSE(modem.dtr()) << c.command;
    EXPECT_EQ(modem.off_hook(), c.off_hook_after_drop) << c.command;
    EXPECT_EQ(modem.carrier(), c.off_hook_after_drop) << c.command;
    // The same answer is checked again as the UART would see it, on the DCD input.
    uint8_t dcd = modem.status_inputs(now) & zed::sim::line_input::kDcd;
    EXPECT_EQ(dcd != 0, c.off_hook_after_drop) << c.command;
  }
}

TEST_F(ModemTest, RecordHoldsPinsCharactersRepliesAndHook) {
  pins(kDtrRtsOut2);
  now = 5 * kChar;
  // RTS stays up here, which is why the expected text has two dtr lines but a single rts line.
  pins(kRtsOut2);
  type("ATH1\r");
  take_all();
  const Nanos cr_at = 10 * kChar;
  std::string got;
  for (const LineEvent& e : modem.record().events()) {
    char line[48];
    const char* kind = "?";
    switch (e.kind) {
      case LineEvent::kDtr:
        kind = "dtr";
        break;
      case LineEvent::kRts:
        kind = "rts";
        break;
      // Kinds are named from the UART's side: kTxd is what the modem receives, kRxd what it sends.
      case LineEvent::kTxd:
        kind = (e.flags & LineEvent::kFramingError) ? "fe" : "rx";
        break;
      case LineEvent::kRxd:
        kind = (e.flags & LineEvent::kEcho)    ? "echo"
               : (e.flags & LineEvent::kReply) ? "reply"
                                               : "sent";
        break;
      case LineEvent::kHook:
        kind = "hook";
        break;
      case LineEvent::kDcd:
        kind = "carrier";
        break;
      default:
        break;
    }
    std::snprintf(line, sizeof line, "%s %u @%llu\n", kind, e.value,
                  static_cast<unsigned long long>(e.at / kChar));
    got += line;
  }
  // In character times, each character from when it started on the wire: DTR pulse, each
  // character echoed as soon as it has arrived, the result right after the echoed CR, the hook
  // at the CR.
  EXPECT_EQ(got,
            "dtr 1 @0\nrts 1 @0\ndtr 0 @5\n"
            "rx 65 @5\necho 65 @6\nrx 84 @6\necho 84 @7\nrx 72 @7\necho 72 @8\n"
            "rx 49 @8\necho 49 @9\nrx 13 @9\nhook 1 @10\necho 13 @10\n"
            "reply 13 @11\nreply 10 @12\nreply 79 @13\nreply 75 @14\nreply 13 @15\n"
            "reply 10 @16\n");
  // The division above drops fractions of a character, so the last event is also checked exactly.
  // The CR's echo starts at 10, the six result characters at 11 to 16, hence the CR's end plus 6.
  EXPECT_EQ(modem.record().events().back().at, cr_at + 6 * kChar);
}

TEST_F(ModemTest, CharacterAtAnotherRateIsAFramingErrorNotData) {
  type("AT\r", LineFrame{12, 0x03});  // 9600 baud
  type("A", LineFrame{96, 0x1B});     // 1200 baud, even parity
  EXPECT_EQ(modem.received(), "");
  EXPECT_EQ(take_all(), "");
  int errors = 0;
  for (const LineEvent& e : modem.record().events())
    errors += e.kind == LineEvent::kTxd && (e.flags & LineEvent::kFramingError);
  // Three characters at the wrong rate plus one with the wrong parity, each recorded once. None is
  // echoed or counted as received.
  EXPECT_EQ(errors, 4);
}

TEST_F(ModemTest, UartAtAnotherRateGetsGarbledCharactersWithFramingError) {
  // Only the UART's settings change; the modem goes on sending at 1200 baud, so the two ends
  // disagree.
  modem.settings_changed(12, 0x03, now);
  modem.send("OK", now);
  for (char want : std::string("OK")) {
    ReceivedCharacter c;
    ASSERT_TRUE(modem.receive(modem.next_arrival(), c));
    EXPECT_TRUE(c.framing_error);
    EXPECT_NE(c.byte, static_cast<uint8_t>(want));
  }
  // Both garbled characters have been taken by now, so the K is the next to arrive, with the two
  // ends agreeing again.
  modem.settings_changed(96, 0x03, now);
  modem.send("K", now);
  ReceivedCharacter c;
  ASSERT_TRUE(modem.receive(modem.next_arrival(), c));
  EXPECT_FALSE(c.framing_error);
  EXPECT_EQ(c.byte, 'K');
}

TEST_F(ModemTest, XoffStopsSendingWithinOneCharacterAndXonResumes) {
  modem.start_bulk(100, 0);
  // Take ten characters, then an XOFF lands in the middle of the eleventh.
  for (int i = 0; i < 10; ++i) {
    ReceivedCharacter c;
    ASSERT_TRUE(modem.receive(modem.next_arrival(), c));
    EXPECT_EQ(c.byte, Modem::bulk_byte(i));
  }
  // The eleventh character is on the wire from 10 to 11 character times. It ends two thirds of a
  // character after this XOFF, within the limit of one checked below.
  const Nanos xoff_at = 10 * kChar + kChar / 3;
  modem.character_sent(kXoff, 96, 0x03, xoff_at);
  EXPECT_TRUE(modem.paused());
  ReceivedCharacter c;
  ASSERT_TRUE(modem.receive(modem.next_arrival(), c));  // the one on the wire finishes
  EXPECT_EQ(c.byte, Modem::bulk_byte(10));
  EXPECT_EQ(modem.next_arrival(), kNever);
  ASSERT_EQ(modem.pauses().size(), 1u);
  EXPECT_LE(modem.pauses()[0].last_end, xoff_at + kChar);
  EXPECT_EQ(modem.bulk_sent(), 11u);

  const Nanos xon_at = 40 * kChar;
  modem.character_sent(kXon, 96, 0x03, xon_at);
  // Sending restarts at the XON itself, so the first character is complete one character time
  // later, at 41.
  EXPECT_EQ(modem.next_arrival(), xon_at + kChar);
  std::string rest = take_all();
  // 100 less the 11 already sent. The pattern goes on from index 11, so the pause neither lost nor
  // repeated a character.
  ASSERT_EQ(rest.size(), 89u);
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(static_cast<uint8_t>(rest[i]), Modem::bulk_byte(static_cast<uint32_t>(11 + i)));
  }
  EXPECT_EQ(modem.pauses()[0].xon_at, xon_at);
  EXPECT_EQ(modem.received(), "\x13\x11");
  EXPECT_EQ(modem.sent(), "");  // neither echoed: flow control took them
}

TEST_F(ModemTest, WithoutFlowControlXoffIsJustACharacter) {
  // Flow control is on by default. Switched off, an XOFF is handled like any typed character and
  // echoed.
  modem.set_flow_control(false);
  modem.start_bulk(3, 0);
  modem.character_sent(kXoff, 96, 0x03, kChar / 2);
  EXPECT_FALSE(modem.paused());
  EXPECT_EQ(take_all().size(), 4u);  // three bulk characters and the XOFF's echo
}

TEST_F(ModemTest, InACallDataIsNotReadAsCommands) {
  modem.start_call(0);
  EXPECT_TRUE(modem.off_hook());
  EXPECT_TRUE(modem.carrier());
  // In command mode this line would be echoed, answered and hang up. During a call none of the
  // three may happen.
  type("ATH0\r");
  EXPECT_EQ(take_all(), "");
  EXPECT_TRUE(modem.off_hook());
  EXPECT_EQ(modem.status_inputs(now),
            zed::sim::line_input::kCts | zed::sim::line_input::kDsr | zed::sim::line_input::kDcd);
}

TEST(ModemBulkTest, PatternSkipsOnlyXonAndXoff) {
  bool seen[256] = {};
  // 254 calls have to fill 254 different slots, so no value repeats within a period. The flood
  // test relies on this: a gap shorter than 254 can be measured from byte values alone.
  for (uint32_t i = 0; i < 254; ++i) seen[Modem::bulk_byte(i)] = true;
  for (int v = 0; v < 256; ++v) EXPECT_EQ(seen[v], v != kXon && v != kXoff) << v;
  EXPECT_EQ(Modem::bulk_byte(254), Modem::bulk_byte(0));
}

}  // namespace
