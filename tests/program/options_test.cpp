// The zed program's own command line: host options first, the rest joined into the command
// tail; unusable options refused before anything is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/program.h"
#include "platform/program/options.h"

namespace {

using zed::program::HostOptions;

// The parser's answer and the options it filled in, kept together so that one call gives a test
// everything it checks.
struct Parsed {
  bool ok;
  std::string error;
  std::string warning;
  HostOptions options;
};

// Takes the words by value because the program name has to go in front of them. That name is a
// full path here, while the messages expected below begin with plain "zed: ".
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/zed");
  Parsed p{};
  // The vector has no null pointer after its last word, unlike the argv of main, so the count
  // alone marks the end.
  zed::program::OptionsResult r =
      zed::program::parse_host_options(static_cast<int>(args.size()), args.data(), p.options);
  p.ok = r.ok;
  p.error = r.error;
  p.warning = r.warning;
  return p;
}

// The tail is compared whole: words joined by one space, their case kept. An empty first word
// still brings its separator, so "" and "COM2" give " COM2".
struct TailCase {
  std::vector<const char*> args;
  const char* tail;
};

TEST(HostOptions, TheRestIsJoinedIntoTheCommandTail) {
  const TailCase cases[] = {
      {{}, ""},
      {{"COM2"}, "COM2"},
      {{"x", "com2", "i4"}, "x com2 i4"},
      {{"--carrier", "COM2"}, "COM2"},
      {{"--", "--carrier", "COM2"}, "--carrier COM2"},  // after -- nothing is an option
      {{"COM2", "--carrier"}, "COM2 --carrier"},        // options come first only
      {{"10", "16", "I4"}, "10 16 I4"},
      {{"-101", "I4"}, "-101 I4"},  // one dash is an argument
      {{"--device", "/dev/null", "COM1"}, "COM1"},
      {{"", "COM2"}, " COM2"},  // an empty argument still gets its space
  };
  for (const TailCase& c : cases) {
    Parsed p = parse(c.args);
    // An assertion that fails here ends the whole test, so the rows after it are not tried.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.command_tail, c.tail);
  }
}

// A host option among ZED's own arguments is ZED's, as any word there is; one line says so.
TEST(HostOptions, OneAfterTheArgumentsIsZedsWithAWarning) {
  // In the first row --check still counts as an option; X ends the options, so --device behind it
  // is the word the warning must quote.
  const struct {
    std::vector<const char*> args;
    const char* warned;  // nullptr: no warning
  } cases[] = {
      {{"--check", "X", "--device", "/dev/ttyS9", "COM1"}, "'--device'"},
      {{"COM2", "--carrier"}, "'--carrier'"},
      {{"COM2", "--vcd=line.vcd", "--trace"}, "'--vcd=line.vcd'"},
      {{"--", "COM2", "--carrier"}, nullptr},  // after a lone -- every word is ZED's
      {{"COM2", "--frobnicate"}, nullptr},     // no host option
      {{"COM2", "--"}, nullptr},
      {{"COM2"}, nullptr},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    // A null pointer must not reach the search below, so these rows ask for an empty warning and
    // go on to the next.
    if (!c.warned) {
      EXPECT_EQ(p.warning, "") << c.args.back();
      continue;
    }
    EXPECT_NE(p.warning.find(c.warned), std::string::npos) << p.warning;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix.
    EXPECT_EQ(p.warning.rfind("zed: warning: ", 0), 0u) << p.warning;
    // The first newline must also be the last character. An empty warning would pass here, since
    // size() - 1 wraps round to npos, but the search for the quoted word has failed by then.
    EXPECT_EQ(p.warning.find('\n'), p.warning.size() - 1) << "one line";
  }
}

TEST(HostOptions, SetWhatTheyName) {
  Parsed p = parse({"--device=/tmp/line", "--carrier", "--trace", "X"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.device, "/tmp/line");
  EXPECT_TRUE(p.options.carrier);
  EXPECT_TRUE(p.options.trace);
  EXPECT_FALSE(p.options.show_help);

  // The value as a word of its own, where the parse above used the = form. The flags not given
  // must stay off.
  Parsed q = parse({"--device", "/tmp/other"});
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_EQ(q.options.device, "/tmp/other");
  EXPECT_FALSE(q.options.carrier);
  EXPECT_FALSE(q.options.check);
  EXPECT_FALSE(q.options.keep_dtr);
  EXPECT_FALSE(q.options.quiet);
  EXPECT_EQ(q.options.modem, "");

  Parsed r = parse({"--check", "--keep-dtr", "--quiet", "--modem=hangup-on-dtr", "COM2"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.options.check);
  EXPECT_TRUE(r.options.keep_dtr);
  EXPECT_TRUE(r.options.quiet);
  EXPECT_EQ(r.options.modem, "hangup-on-dtr");
  EXPECT_EQ(r.options.command_tail, "COM2");

  for (const char* profile : {"hayes", "hangup-on-dtr", "silent", "error"}) {
    Parsed m = parse({"--modem", profile});
    EXPECT_TRUE(m.ok) << profile << ": " << m.error;
    EXPECT_EQ(m.options.modem, profile);
  }
  // Still the parse with only --device, so this is the value without --vcd.
  EXPECT_EQ(q.options.vcd, "");

  Parsed v = parse({"--vcd=line.vcd", "COM2"});
  ASSERT_TRUE(v.ok) << v.error;
  EXPECT_EQ(v.options.vcd, "line.vcd");
}

TEST(HostOptions, UnusableOptionsAreRefusedWithAMessage) {
  struct Case {
    std::vector<const char*> args;
    // Only the beginning of the error, which is why the row for 'Hayes' can stop before the list
    // of profiles.
    const char* message;
  };
  // 65,536 characters in a single word, one over the limit. The string must outlive the table,
  // whose row holds only a pointer into it.
  const std::string too_long(zed::program::kLongestCommandTail + 1, 'X');
  const Case cases[] = {
      {{"--frobnicate", "COM2"}, "zed: unrecognized option '--frobnicate'\n"},
      {{too_long.c_str()}, "zed: the arguments are longer than 65535 characters\n"},
      {{"--device"}, "zed: option '--device' requires an argument\n"},
      {{"--carrier=yes"}, "zed: option '--carrier' doesn't allow an argument\n"},
      // An empty path must not quietly run the simulated PC instead of the device.
      {{"--device", "", "COM2"}, "zed: option '--device' needs a PATH, not an empty text\n"},
      {{"--device=", "COM2"}, "zed: option '--device' needs a PATH, not an empty text\n"},
      {{"--check=1"}, "zed: option '--check' doesn't allow an argument\n"},
      {{"--modem=", "COM2"}, "zed: option '--modem' needs a PROFILE, not an empty text\n"},
      {{"--modem", "v90", "COM2"},
       "zed: unknown modem profile 'v90' (there are hayes, hangup-on-dtr, silent, error)\n"},
      {{"--modem", "Hayes"}, "zed: unknown modem profile 'Hayes'"},
      {{"--modem=error", "--device=/tmp/line", "COM2"},
       "zed: --modem is for the simulated modem: a --device has its own\n"},
      {{"--vcd=", "COM2"}, "zed: option '--vcd' needs a FILE, not an empty text\n"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error.rfind(c.message, 0), 0u) << p.error;
    EXPECT_NE(p.error.find("Try 'zed --help'"), std::string::npos);
  }
}

TEST(ZedProgram, ExitStatusForOptions) {
  const char* unknown[] = {"zed", "--frobnicate"};
  // Reading a capture also ends it, so each run below starts its own.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zed::posix::run_zed(2, unknown), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing drawn";
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unrecognized option"), std::string::npos);

  const char* help[] = {"zed", "--help"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(zed::posix::run_zed(2, help), 0);
  std::string usage = testing::internal::GetCapturedStdout();
  EXPECT_EQ(usage.rfind("Usage: zed ", 0), 0u);
  EXPECT_NE(usage.find("--device PATH"), std::string::npos);
  EXPECT_NE(usage.find("--modem PROFILE"), std::string::npos);
  EXPECT_NE(usage.find("--option=VALUE"), std::string::npos);
  // The --check table, one status a line.
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "})
    EXPECT_NE(usage.find(status), std::string::npos) << status;
  // Every road's status, the no-UART road and the refused port among them; the first example
  // names a real device; every line fits 80 columns.
  EXPECT_NE(usage.find("1 when no UART answers at the port"), std::string::npos) << usage;
  EXPECT_NE(usage.find("or a port no UART can sit at"), std::string::npos) << usage;
  // A missing device example fails too: find then gives npos, which is less than nothing.
  EXPECT_LT(usage.find("  zed --device /dev/ttyUSB0 COM1 "), usage.find("  zed COM1 ")) << usage;
  // From a line's start to its newline, the newline not counted: a start of 0 and a newline at 80
  // make 80 columns and pass, 81 fails.
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);

  const char* version[] = {"zed", "--version"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(zed::posix::run_zed(2, version), 0);
  // The first line must match up to its newline; more text may follow it.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("zed (ZED) 1.5.0\n", 0), 0u);
}

}  // namespace
