// The zed program on a terminal: the bytes it draws with, the keys it decodes, and the
// terminal put back however it ends. Whole runs go in a child process on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/posix/fd_sink.h"
#include "platform/host/renderer.h"
#include "platform/host/screen.h"
#include "platform/posix/program.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_renderer.h"
#include "pty_reader.h"
#include "pty_skip.h"

namespace {

using zed::host::attribute_of;

struct SgrCase {
  uint8_t attr;
  const char* sgr;
};

TEST(TerminalColours, PcPaletteBecomesSgr) {
  const SgrCase cases[] = {
      {attribute_of(7, 0), "\x1b[0;37;40m"},     // light grey on black
      {attribute_of(14, 4), "\x1b[0;93;41m"},    // yellow (bright brown) on red
      {attribute_of(15, 0), "\x1b[0;97;40m"},    // bright white
      {attribute_of(1, 6), "\x1b[0;34;43m"},     // blue on brown: PC 1 and 6 are SGR 4 and 3
      {attribute_of(19, 5), "\x1b[0;5;36;45m"},  // blink, cyan on magenta
  };
  for (const SgrCase& c : cases) EXPECT_EQ(zed::terminal::sgr_for_attribute(c.attr), c.sgr);
}

struct KeyCase {
  const char* bytes;
  std::vector<std::vector<int>> keys;
};

TEST(TerminalKeys, DecodeIntoPcKeys) {
  const KeyCase cases[] = {
      {"a", {{'a'}}},
      {"\x03", {{3}}},  // Ctrl-C is a key
      {"\r", {{13}}},
      {"\x7f", {{8}}},
      {"\x1b", {{27}}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {{0, 72}, {0, 80}, {0, 77}, {0, 75}}},
      {"\x1bOP\x1b[15~\x1b[24~", {{0, 59}, {0, 63}, {0, 134}}},
      {"\x1b[1;5A\x1b[3~\x1b[[B", {{0, 141}, {0, 83}, {0, 60}}},  // Ctrl-Up as the PC gives it
      {"\x1bx", {{0, 45}}},                                       // Alt-X
      {"\x1b[", {{0, 26}}},                                       // cut off: Alt-[
      {"\x1b[99~q", {{27}, {'q'}}},                               // no PC key: still a key
      {"\xc3\xa9\xe2\x96\x92", {{0x82}, {0xB1}}},                 // UTF-8 into code page 437
  };
  for (const KeyCase& c : cases) {
    std::string bytes = c.bytes;
    std::deque<zed::host::Key> keys;
    zed::terminal::decode_terminal_keys(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), keys);
    std::vector<std::vector<int>> got;
    for (const zed::host::Key& k : keys) {
      got.push_back(k.length == 1 ? std::vector<int>{k.bytes[0]}
                                  : std::vector<int>{k.bytes[0], k.bytes[1]});
    }
    EXPECT_EQ(got, c.keys) << "bytes of case " << &c - cases;
  }
}

// A pseudo-terminal pair, the slave's modes as they were at the start.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ZED_SKIP_WITHOUT_PTYS();
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &initial), 0);
  }
  void TearDown() override {
    close(master);
    if (slave >= 0) close(slave);
  }

  // Reads the master until `marker` has come (or the reader gives up after a long while, which
  // only a broken program makes it do).
  bool read_until(const std::string& marker) {
    return zed::testing_pty::read_until(master, output, marker);
  }

  // The zed program with these arguments in a child whose terminal is the slave.
  pid_t start(std::vector<const char*> args) {
    pid_t pid = fork();
    if (pid == 0) {
      login_tty(slave);
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);  // the glyphs as UTF-8, whatever the test runs under
      unsetenv("NO_COLOR");
      args.insert(args.begin(), "zed");
      _exit(zed::posix::run_zed(static_cast<int>(args.size()), args.data()));
    }
    return pid;
  }

  int master = -1;
  int slave = -1;
  termios initial{};
  std::string output;
};

TEST_F(Pty, OneColouredCell) {
  termios raw = initial;
  cfmakeraw(&raw);  // the bytes exactly as written
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  zed::host::posix::FdSink sink(slave);
  zed::terminal::TerminalRenderer renderer(sink, true);
  zed::host::Screen screen;
  screen.set_listener(&renderer);
  renderer.begin(screen);
  screen.set_colours(14, 4);
  screen.move_cursor(2, 3);
  const uint8_t a = 'A';
  screen.write_text(&a, 1);
  renderer.end(screen);
  renderer.flush();

  // At the end, below the cursor, the terminal's own colours: the account goes there.
  const std::string expected = "\x1b[?25l\x1b[2;3H\x1b[0;93;41mA\x1b[0m\x1b[J\x1b[0m\x1b[?25h";
  ASSERT_TRUE(read_until("\x1b[?25h"));
  EXPECT_EQ(output, expected);
}

TEST_F(Pty, SigtermAtThePromptPutsTheTerminalBack) {
  pid_t pid = start({"COM5"});
  ASSERT_TRUE(read_until("Press any key for help"));
  termios running{};
  ASSERT_EQ(tcgetattr(slave, &running), 0);
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw keyboard while running";
  EXPECT_EQ(output.rfind("\x1b[?25l", 0), 0u) << "cursor hidden first";

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ASSERT_TRUE(read_until("\x1b[?25h"));
  EXPECT_EQ(output.substr(output.size() - 10), "\x1b[0m\x1b[?25h");

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, initial.c_lflag);
  EXPECT_EQ(after.c_iflag, initial.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], initial.c_cc[VMIN]);
}

TEST_F(Pty, CtrlCIsAKeyAndTheRunEndsNormally) {
  pid_t pid = start({"COM5"});
  ASSERT_TRUE(read_until("Press any key for help"));
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(read_until("\x1b[?25h"));
  EXPECT_NE(output.find("Calling syntax"), std::string::npos);
  // The box's glyphs as UTF-8: the shade and the double rule.
  EXPECT_NE(output.find("\xE2\x96\x92"), std::string::npos);
  EXPECT_NE(output.find("\xE2\x95\x90"), std::string::npos);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, initial.c_lflag);
}

TEST_F(Pty, NoColourKeepsTheMovesAndDropsTheColours) {
  pid_t pid = fork();
  if (pid == 0) {
    login_tty(slave);
    setenv("TERM", "xterm", 1);
    setenv("NO_COLOR", "1", 1);
    const char* args[] = {"zed"};
    _exit(zed::posix::run_zed(1, args));
  }
  int status = 0;
  ASSERT_TRUE(read_until("\x1b[?25h"));
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_NE(output.find("\x1b[1;6H ZED version"), std::string::npos);
  EXPECT_EQ(output.find("\x1b[0;"), std::string::npos);
}

}  // namespace

namespace {

// The program with its standard input and output pipes: what it writes for this input.
std::string run_on_pipes(const char* argument, const std::string& input, int& status) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "no pipes";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    const char* args[] = {"zed", argument};
    _exit(zed::posix::run_zed(2, args));
  }
  close(in[0]);
  close(out[1]);
  ssize_t written = write(in[1], input.data(), input.size());
  (void)written;
  close(in[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(out[0]);
  waitpid(pid, &status, 0);
  return output;
}

TEST(Streams, RedirectedInputFeedsThePromptAndItsEndStopsThere) {
  int status = -1;
  std::string with_key = run_on_pipes("COM5", "k", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(with_key.find("Press any key for help"), std::string::npos);
  // The blanks over the prompt and the first help row follow it on the same line.
  EXPECT_NE(with_key.find("Press any key for help" + std::string(50, ' ') +
                          " Calling syntax:   ZED <PORT> <IRQ> <X>\r\n"),
            std::string::npos);
  EXPECT_EQ(with_key.find('\x1b'), std::string::npos) << "no sequences into a pipe";

  std::string at_end = run_on_pipes("COM5", "", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string prompt = "                            Press any key for help";
  ASSERT_GE(at_end.size(), prompt.size());
  EXPECT_EQ(at_end.substr(at_end.size() - prompt.size()), prompt) << "ends at the prompt";
}

}  // namespace
