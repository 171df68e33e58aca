// A terminal that cannot draw (TERM dumb, unset or empty, too small, or resized too small)
// gets the stream form: the texts with CR LF and no escape sequence, and a key still ends the
// prompt. The screen's characters come in the locale's character set: UTF-8, or ASCII
// stand-ins. Whole runs go in a child process on a pseudo-terminal of a given size.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/charset.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/program.h"
#include "platform/posix/terminal_size.h"
#include "platform/terminal/screen_form.h"
#include "pty_reader.h"
#include "pty_skip.h"
#include "virtual_console.h"

namespace {

using zed::host::Charset;
using zed::terminal::ScreenForm;

// Tests the choice between drawing and streaming from the parts up: the predicates on TERM and
// size called directly, then a run on a virtual console in the same process, then whole runs in a
// forked child. The runs on a pseudo-terminal share one path: open_pty makes the pair, start puts
// the child on its slave, read_until gathers into output up to a marker, and finish reaps the
// child and collects the rest. The calls must come in that order, and output keeps growing, so
// searches in it see the run from its first byte.
TEST(ScreenForm, TermAndSizeDecide) {
  EXPECT_FALSE(zed::terminal::term_can_draw(nullptr));
  EXPECT_FALSE(zed::terminal::term_can_draw(""));
  EXPECT_FALSE(zed::terminal::term_can_draw("dumb"));
  EXPECT_TRUE(zed::terminal::term_can_draw("xterm"));
  EXPECT_TRUE(zed::terminal::term_can_draw("linux"));
  EXPECT_TRUE(zed::terminal::term_can_draw("vt100"));

  // The limits lie at 80 columns and 23 rows: 79x24 and 80x22 each fall short by one in a single
  // direction, so each limit is tested alone.
  EXPECT_TRUE(zed::terminal::size_can_draw(80, 24));
  EXPECT_TRUE(zed::terminal::size_can_draw(80, 23));
  EXPECT_TRUE(zed::terminal::size_can_draw(132, 50));
  EXPECT_FALSE(zed::terminal::size_can_draw(79, 24));
  EXPECT_FALSE(zed::terminal::size_can_draw(80, 22));
  EXPECT_TRUE(zed::terminal::size_can_draw(0, 0)) << "a size nobody set is no reason to stop";

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // "xterm" passes term_can_draw above, so the descriptor being a pipe is all that can make this
  // kStream.
  EXPECT_EQ(zed::posix::screen_form(fds[1], "xterm"), ScreenForm::kStream) << "not a terminal";
  close(fds[0]);
  close(fds[1]);
}

// The drawing's extent is what the program really writes: the help screen, the longest road,
// leaves the cursor on the last row the drawing needs and writes nothing below it.
TEST(ScreenForm, HelpScreenEndsOnTheLastRowTheDrawingNeeds) {
  zed::testing_console::VirtualConsole vc;
  // The names bind to vc's own members, not to copies, so the screen read below is the one the run
  // wrote. No key is scripted: the run must end without one.
  auto& [clock, keys, output, console] = vc;
  ASSERT_EQ(zed::host::run_program(console, ""), 0);
  EXPECT_EQ(console.screen().cursor_row(), zed::terminal::kDrawnRows);
  // Starts on the cursor's own row, which must be blank too: the cursor only rests there after the
  // last text. Rows count from 1, hence the inclusive bound.
  for (int row = zed::terminal::kDrawnRows; row <= zed::host::kRows; ++row) {
    EXPECT_EQ(console.screen().row_text(row), std::string(zed::host::kColumns, ' ')) << row;
  }
}

TEST(Charset, CodesetNamesAndStandIns) {
  EXPECT_EQ(zed::host::charset_of_codeset("UTF-8"), Charset::kUtf8);
  EXPECT_EQ(zed::host::charset_of_codeset("utf8"), Charset::kUtf8);
  EXPECT_EQ(zed::host::charset_of_codeset("ANSI_X3.4-1968"), Charset::kAscii);
  EXPECT_EQ(zed::host::charset_of_codeset("ISO-8859-1"), Charset::kAscii);
  EXPECT_EQ(zed::host::charset_of_codeset(nullptr), Charset::kAscii);

  const struct {
    uint8_t cp437;
    char ascii;
  } stand_ins[] = {
      {177, '#'}, {176, '#'}, {219, '#'}, {205, '-'}, {196, '-'}, {186, '|'}, {179, '|'},
      {201, '+'}, {197, '+'}, {130, 'e'}, {142, 'A'}, {'A', 'A'}, {' ', ' '}, {0, ' '},
  };
  // int{} makes a failure print the code as a number; a uint8_t would be streamed as a character.
  for (const auto& s : stand_ins) {
    EXPECT_EQ(zed::host::cp437_ascii(s.cp437), s.ascii) << int{s.cp437};
  }
  // No code may become a control byte such as 27 or 10, which the terminal would obey instead of
  // showing. The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would
  // not end.
  for (int c = 0; c < 256; ++c) {
    const char a = zed::host::cp437_ascii(static_cast<uint8_t>(c));
    EXPECT_TRUE(a >= 32 && a <= 126) << c;
  }
  std::string out;
  zed::host::append_cp437(out, 177, Charset::kUtf8);
  zed::host::append_cp437(out, 177, Charset::kAscii);
  EXPECT_EQ(out, "\xE2\x96\x92#");
}

TEST(Charset, LocaleDecidesAndIsPutBack) {
  const char* lc_all = std::getenv("LC_ALL");
  // Copied because the setenv calls below may invalidate what getenv returned; afterwards lc_all
  // only tells whether the variable was set.
  const std::string saved = lc_all ? lc_all : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(zed::host::posix::locale_charset(), Charset::kUtf8);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(zed::host::posix::locale_charset(), Charset::kAscii);
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);  // not installed: the name still tells
  EXPECT_EQ(zed::host::posix::locale_charset(), Charset::kUtf8);
  setenv("LC_ALL", "xx_NOWHERE.ISO-8859-1@euro", 1);
  EXPECT_EQ(zed::host::posix::locale_charset(), Charset::kAscii);
  if (lc_all) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  // With nullptr setlocale only asks. A C++ program starts in the "C" locale, so another answer
  // would mean a locale_charset call had left its own behind.
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C") << "the program's own locale stays";
}

// A pseudo-terminal of a given size, raw so the bytes arrive exactly as written.
class SizedPty : public ::testing::Test {
 protected:
  void SetUp() override { ZED_SKIP_WITHOUT_PTYS(); }
  void open_pty(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    // Raw mode also turns echo off, so keys written to the master do not come back in output, and
    // line editing off, so a key needs no newline.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  }
  // TearDown runs after a skip in SetUp as well, when nothing was opened and both descriptors are
  // still -1.
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }

  // The program in a child on the slave, with TERM (nullptr: unset) and LC_ALL as given.
  pid_t start(const char* term, const char* lc_all, std::vector<const char*> args) {
    pid_t pid = fork();
    if (pid == 0) {
      // Makes the slave the child's controlling terminal and its standard input, output and error.
      // That is why a resize signals the child and why its error messages land in output.
      login_tty(slave);
      if (term) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      setenv("LC_ALL", lc_all, 1);
      unsetenv("NO_COLOR");
      args.insert(args.begin(), "zed");
      // _exit keeps the child from returning into the test runner and from flushing stdio buffers
      // it inherited from the parent.
      _exit(zed::posix::run_zed(static_cast<int>(args.size()), args.data()));
    }
    return pid;
  }

  bool read_until(const std::string& marker) {
    return zed::testing_pty::read_until(master, output, marker);
  }
  // After the child has ended: whatever it wrote that is not read yet.
  void drain() {
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    ssize_t n;
    // The parent still holds the slave open, so a read on an empty master would block instead of
    // reporting an end; the poll with no timeout stops the loop first.
    while (poll(&p, 1, 0) > 0 && (n = read(master, buffer, sizeof buffer)) > 0) {
      output.append(buffer, static_cast<size_t>(n));
    }
  }
  // Reaps before draining, so nothing more can be written once the drain starts. A child killed by
  // a signal gives -1, which no exit status equals.
  int finish(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int master = -1;
  int slave = -1;
  std::string output;
};

// The help screen's last line, as the stream form writes it.
constexpr char kLastHelpLine[] =
    "                COM3    H3E8     5        COM4    H2E8     7 \r\n\r\n";

struct FormCase {
  const char* name;
  const char* term;
  int columns;
  int rows;
  const char* lc_all;
  ScreenForm form;
  Charset charset;
};

void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

// SizedPty is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base.
class TerminalForm : public SizedPty, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TerminalForm, DrawsOrStreamsInTheLocalesCharacters) {
  const FormCase& c = GetParam();
  open_pty(c.columns, c.rows);
  pid_t pid = start(c.term, c.lc_all, {});
  ASSERT_TRUE(read_until("H2E8     7 "));
  ASSERT_EQ(finish(pid), 0);

  const bool has_escape = output.find('\x1b') != std::string::npos;
  const std::string shade_row =
      c.charset == Charset::kUtf8 ? "\xE2\x96\x92\xE2\x96\x92\xE2\x96\x92" : "###";
  if (c.form == ScreenForm::kDrawn) {
    EXPECT_TRUE(has_escape);
    // Row 1, column 6: the drawn form places the title by a cursor move, while the stream form is
    // known by its plain text.
    EXPECT_NE(output.find("\x1b[1;6H"), std::string::npos);
  } else {
    EXPECT_FALSE(has_escape) << output;
    EXPECT_NE(output.find(" ZED version 1.5, by"), std::string::npos);
    EXPECT_NE(output.find(" Calling syntax:   ZED <PORT> <IRQ> <X>\r\n"), std::string::npos);
    EXPECT_EQ(output.substr(output.size() - std::string(kLastHelpLine).size()), kLastHelpLine);
  }
  EXPECT_NE(output.find(shade_row), std::string::npos);
  if (c.charset == Charset::kAscii) {
    // Each byte of a multi-byte UTF-8 character has the top bit set, as 0xE2 has, so one stray
    // glyph fails here.
    for (char ch : output) EXPECT_EQ(static_cast<unsigned char>(ch) & 0x80, 0) << "ASCII only";
    EXPECT_NE(output.find("------"), std::string::npos) << "the double rule";
  }
}

// The expected charset follows lc_all alone, in both forms; the expected form follows term and
// size alone.
const FormCase kFormCases[] = {
    {"Xterm80x24Utf8", "xterm", 80, 24, "C.UTF-8", ScreenForm::kDrawn, Charset::kUtf8},
    {"Xterm80x23Utf8", "xterm", 80, 23, "C.UTF-8", ScreenForm::kDrawn, Charset::kUtf8},
    {"XtermUnknownSize", "xterm", 0, 0, "C.UTF-8", ScreenForm::kDrawn, Charset::kUtf8},
    {"XtermAscii", "xterm", 80, 24, "C", ScreenForm::kDrawn, Charset::kAscii},
    {"Dumb", "dumb", 80, 24, "C.UTF-8", ScreenForm::kStream, Charset::kUtf8},
    {"DumbAscii", "dumb", 80, 24, "C", ScreenForm::kStream, Charset::kAscii},
    {"TermUnset", nullptr, 80, 24, "C.UTF-8", ScreenForm::kStream, Charset::kUtf8},
    {"TermEmpty", "", 80, 24, "C.UTF-8", ScreenForm::kStream, Charset::kUtf8},
    {"Xterm79Columns", "xterm", 79, 24, "C.UTF-8", ScreenForm::kStream, Charset::kUtf8},
    {"Xterm22Rows", "xterm", 80, 22, "C.UTF-8", ScreenForm::kStream, Charset::kUtf8},
};
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TerminalForm, ::testing::ValuesIn(kFormCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SizedPty, StreamFormStillTakesAKeyAtThePrompt) {
  open_pty(80, 24);
  pid_t pid = start("dumb", "C.UTF-8", {"COM5"});
  ASSERT_TRUE(read_until("Press any key for help"));
  // Five bytes of one escape sequence serve as the key; the check for no escape below also proves
  // they are not echoed.
  ASSERT_EQ(write(master, "\x1b[25~", 5), 5);
  ASSERT_TRUE(read_until("H2E8     7 "));
  EXPECT_EQ(finish(pid), 0);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
  EXPECT_NE(output.find("Press any key for help" + std::string(50, ' ') + " Calling syntax:"),
            std::string::npos);
}

TEST_F(SizedPty, ResizeTooSmallTurnsTheRunToTheStreamForm) {
  open_pty(80, 24);
  pid_t pid = start("xterm", "C.UTF-8", {"COM5"});
  ASSERT_TRUE(read_until("Press any key for help"));
  EXPECT_NE(output.find("\x1b[1;6H"), std::string::npos) << "drawn at first";
  winsize narrow{};
  narrow.ws_col = 60;
  narrow.ws_row = 24;
  // The resize must come before the key, while the run waits at the prompt, so that the help
  // screen is already written as a stream. 24 rows would do; the 60 columns are what is too small.
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &narrow), 0);  // the child gets SIGWINCH
  ASSERT_EQ(write(master, "k", 1), 1);
  ASSERT_TRUE(read_until("H2E8     7 "));
  EXPECT_EQ(finish(pid), 0);

  // The drawing ends (colours back, cursor shown); then the text alone.
  const size_t drawing_end = output.rfind("\x1b[0m\x1b[?25h");
  ASSERT_NE(drawing_end, std::string::npos);
  // Skips the marker itself: 4 bytes for the colour reset and 6 for showing the cursor.
  const std::string after = output.substr(drawing_end + 10);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
  EXPECT_NE(after.find(" Calling syntax:   ZED <PORT> <IRQ> <X>\r\n"), std::string::npos);
  // The help screen's last line, then, on standard error, what the arguments lack.
  const std::string advice =
      "zed: 'COM5' names no port (COM1 to COM4, H and three hex digits, or a decimal address)\n";
  // Guards the subtraction below, which would wrap around for a shorter text and make substr
  // throw.
  ASSERT_GE(after.size(), advice.size());
  EXPECT_EQ(after.substr(after.size() - advice.size()), advice) << after;
  const std::string help = after.substr(0, after.size() - advice.size());
  EXPECT_EQ(help.substr(help.size() - std::string(kLastHelpLine).size()), kLastHelpLine);
}

}  // namespace
