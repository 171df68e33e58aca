// Output for the systemd journal: whole runs of the zed program on virtual time with standard
// output and error on a socket that $JOURNAL_STREAM names, as under a unit; the pieces (which
// stream is the journal, the level of a line, the last line) on their own.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/posix/journal_form.h"
#include "platform/posix/program.h"

namespace {

using zed::posix::is_journal_stream;

// Builds decimal "DEVICE:INODE", the form in which systemd sets $JOURNAL_STREAM, from what fstat
// reports for the open descriptor.
std::string stream_name(int fd) {
  struct stat st;
  fstat(fd, &st);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Splits at '\n' only, so a '\r' would stay inside its line. A line end at the very end of the
// text adds no empty element, which lets the tests take lines.back() as the last line written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Journal {
  int status = -1;
  std::string text;  // both streams as journald reads them
};

// One run of the program in this process, on a virtual clock, standard input at its end and
// standard output and error on one socket; `named` says whether $JOURNAL_STREAM names it.
Journal run_under_journal(std::vector<const char*> args, bool named = true) {
  int pair[2];
  // The status stays -1 here, which no test expects, so a failed setup cannot pass for a run.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
  // Text still buffered from the test program must go out first, or it would be flushed into the
  // socket and counted as the run's output.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved[3] = {dup(0), dup(1), dup(2)};
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  dup2(pair[1], 1);
  dup2(pair[1], 2);
  // From here only descriptors 1 and 2 hold the writing end, so putting the saved ones back closes
  // it.
  close(pair[1]);
  if (named) {
    // Must follow the dup2 calls: descriptor 1 is the socket only now. Descriptor 2 is the same
    // socket, so one name fits both.
    setenv("JOURNAL_STREAM", stream_name(1).c_str(), 1);
  } else {
    // Well-formed but not this socket's pair: the variable is set, yet names another stream.
    setenv("JOURNAL_STREAM", "1:1", 1);
  }
  args.insert(args.begin(), "zed");
  zed::host::VirtualClock clock;
  Journal journal;
  // Nothing reads pair[0] until the run returns, so its whole output has to fit in the socket's
  // buffer; past that, a write would block for good.
  journal.status = zed::posix::run_zed(static_cast<int>(args.size()), args.data(), clock);
  // Has to come before the descriptors are put back, or output still buffered would miss the
  // socket.
  std::fflush(stdout);
  std::fflush(stderr);
  unsetenv("JOURNAL_STREAM");
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  // Should something still hold the writing end, read then fails with EAGAIN instead of waiting;
  // the loop stops at that as at end of file.
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(pair[0], buffer, sizeof buffer)) > 0;) journal.text.append(buffer, n);
  close(pair[0]);
  return journal;
}

TEST(JournalRun, QuietLeavesOutTheAccountAndTheSimulatedRunsNote) {
  const Journal journal = run_under_journal({"--check", "--quiet", "COM2"});
  EXPECT_EQ(journal.status, 0);
  EXPECT_EQ(journal.text.find("<6>"), std::string::npos) << journal.text;
  EXPECT_EQ(journal.text.find("note:"), std::string::npos) << journal.text;
  EXPECT_NE(journal.text.find("<5>zed: off hook, the modem answered OK"), std::string::npos)
      << journal.text;
}

TEST(JournalRun, TellsTheTitleTheAccountAndTheOutcomeLineByLine) {
  const Journal journal = run_under_journal({"--check", "COM2"});
  EXPECT_EQ(journal.status, 0);
  const std::vector<std::string> lines = lines_of(journal.text);
  // Guards the fixed indexes below: with five lines, lines[3] and lines[size - 2] are the same
  // valid element.
  ASSERT_GE(lines.size(), 5u) << journal.text;
  EXPECT_EQ(lines[0], "ZED version 1.5, by Vazuduzurazori, another public domain  utility");
  EXPECT_EQ(lines[1], "Get it free from the ZED project page or any public domain library");
  EXPECT_EQ(lines[2], "Offhook command sent.");
  // rfind with position 0 tries only the start of the line, so this is a prefix test; the rest of
  // the line is left open.
  EXPECT_EQ(lines[3].rfind("<6>The simulated modem on COM2 (0x2F8, IRQ 3), 1200 baud 8N1:", 0), 0u);
  EXPECT_EQ(lines.back(),
            "<5>zed: off hook, the modem answered OK: callers hear a busy line (status 0)");
  // A run without --device says, before the outcome, that nothing real was touched.
  EXPECT_EQ(lines[lines.size() - 2],
            "<5>zed: note: simulated PC; nothing left this machine. A real port: --device PATH");
  // The three title lines carry no level, so the check starts at index 3. An empty line fails it
  // too, since [0] of an empty string reads as '\0'.
  for (size_t i = 3; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i][0], '<') << "no level: " << lines[i];
  }
  EXPECT_EQ(journal.text.find('\r'), std::string::npos) << "journald keeps a CR as a binary blob";
  EXPECT_EQ(journal.text.find("The line, in seconds"), std::string::npos) << "no diagram";
  EXPECT_EQ(journal.text.find("\xE2\x96\x92"), std::string::npos) << "no shade";
}

// One command line without the program's name, the exit status it must give and its complete last
// line, level included.
struct Road {
  const char* name;
  std::vector<const char*> args;
  int status;
  const char* last;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Road& road, std::ostream* out) {
  *out << road.name;
}

class JournalOutcome : public ::testing::TestWithParam<Road> {};

TEST_P(JournalOutcome, IsTheLastLine) {
  const Road& road = GetParam();
  const Journal journal = run_under_journal(road.args);
  EXPECT_EQ(journal.status, road.status);
  const std::vector<std::string> lines = lines_of(journal.text);
  // back() on an empty vector is undefined, so a silent run has to stop here.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), road.last) << journal.text;
}

// The level follows the outcome, not the exit status: error_without_check exits with 0, yet its
// line is at <3> and quotes the 4 that --check would have given. Names use underscores because
// GoogleTest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(
    Roads, JournalOutcome,
    ::testing::Values(Road{"on_hook",
                           {"--check", "X", "COM2"},
                           0,
                           "<5>zed: on hook, the modem answered OK: the line is free (status 0)"},
                      Road{"carrier",
                           {"--check", "--carrier", "COM2"},
                           3,
                           "<4>zed: carrier present, a call in progress: nothing sent (status 3)"},
                      Road{"no_answer",
                           {"--check", "--modem", "silent", "COM2"},
                           4,
                           "<3>zed: ATH1 sent, but the modem did not answer OK (status 4)"},
                      Road{"error_without_check",
                           {"--modem", "error", "COM2"},
                           0,
                           "<3>zed: ATH1 sent, but the modem did not answer OK (--check status 4)"},
                      Road{"missing_device",
                           {"--check", "--device", "/nonexistent/ttyS9", "COM2"},
                           1,
                           "<3>zed: the device failed or is busy: see above (status 1)"},
                      Road{"unknown_option",
                           {"--check", "--no-such-option", "COM2"},
                           2,
                           "<3>zed: the command line could not be used: nothing sent (status 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JournalRun, ErrorsAreAtErrorLevel) {
  const Journal journal = run_under_journal({"--check", "--device", "/nonexistent/ttyS9", "COM2"});
  EXPECT_NE(journal.text.find("<3>zed: /nonexistent/ttyS9: "), std::string::npos) << journal.text;
}

// Same arguments as the line-by-line test above, so the differences come from $JOURNAL_STREAM
// alone: CR LF line ends and the diagram are back, levels and the status suffix are gone.
TEST(JournalRun, AnotherSocketGetsThePlainForm) {
  const Journal journal = run_under_journal({"--check", "COM2"}, false);
  EXPECT_EQ(journal.status, 0);
  EXPECT_NE(journal.text.find("Offhook command sent.\r\n"), std::string::npos);
  EXPECT_NE(journal.text.find("The line, in seconds"), std::string::npos);
  EXPECT_EQ(journal.text.find("<6>"), std::string::npos);
  EXPECT_EQ(journal.text.find("(status"), std::string::npos);
}

TEST(JournalStream, IsTheDescriptorTheVariableNames) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string name = stream_name(pair[0]);
  EXPECT_TRUE(is_journal_stream(pair[0], name.c_str()));
  // The two ends of a pair are separate inodes, so matching the kind of socket or its device is
  // not enough.
  EXPECT_FALSE(is_journal_stream(pair[1], name.c_str()));
  const size_t colon = name.find(':');
  // For "8:1234" this gives ":1234", and the next line gives "8:".
  const std::string no_device = name.substr(colon);        // ":INODE"
  const std::string no_inode = name.substr(0, colon + 1);  // "DEVICE:"
  for (const std::string& bad : {std::string(""), name + "x", no_device, no_inode, name + ":1"}) {
    EXPECT_FALSE(is_journal_stream(pair[0], bad.c_str())) << bad;
  }
  // getenv returns null for an unset variable.
  EXPECT_FALSE(is_journal_stream(pair[0], nullptr));
  EXPECT_FALSE(is_journal_stream(99, name.c_str())) << "a closed descriptor";
  close(pair[0]);
  close(pair[1]);
}

// The number is a syslog priority: 3 error, 4 warning, 5 notice, 6 informational. A line opening
// with the program's name and a colon is an error unless "warning:" or "note:" follows; other
// lines are the account.
TEST(JournalLevel, ErrorsWarningsAndTheAccount) {
  EXPECT_STREQ(zed::posix::journal_level("zed: /dev/ttyS1: busy: locked by process 7", "zed"),
               "<3>");
  EXPECT_STREQ(zed::posix::journal_level("zed: warning: /dev/ttyS1: stale lock", "zed"), "<4>");
  EXPECT_STREQ(zed::posix::journal_level("zed: note: simulated PC", "zed"), "<5>");
  EXPECT_STREQ(zed::posix::journal_level("     1.979 s  received \"ATH1\"", "zed"), "<6>");
  // Starts with the letters of "zed" but has no colon right after them, so the bare name as a
  // prefix must not count.
  EXPECT_STREQ(zed::posix::journal_level("zedx: not ours", "zed"), "<6>");
}

}  // namespace
