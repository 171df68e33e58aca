// zed.exe's console under Wine: the drawn form on a terminal, where Ctrl-C never stops the
// run and counts as the prompt's key, and the stream form of redirected output, byte for byte
// the Linux program's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "com_port_run.h"
#include "terminal_image.h"

namespace zed::wine {
namespace {

constexpr char kCtrlC = 3;

struct TerminalRun {
  int status = -1;
  double seconds = 0;
  std::string shown;  // everything the terminal got
};

// A run on a pseudo-terminal of its own as the console, with Ctrl-C typed at the given times.
TerminalRun run_on_terminal(const std::vector<std::string>& args, std::vector<double> ctrl_c_at,
                            const std::string& program = ZED_WINDOWS_EXE) {
  TerminalRun done;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.terminal = slave;
  spec.environment = {"TERM=xterm", "LANG=C.UTF-8"};
  std::string out_path;
  std::string err_path;
  const double began = monotonic_seconds();
  const int pid = WinePrefix::get().start(spec, out_path, err_path);
  close(slave);
  int status = 0;
  size_t typed = 0;
  for (;;) {
    const double t = monotonic_seconds() - began;
    if (typed < ctrl_c_at.size() && t >= ctrl_c_at[typed]) {
      (void)!write(master, &kCtrlC, 1);
      ++typed;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) done.shown.append(buffer, static_cast<size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (t > 30) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(master);
      return done;
    }
  }
  done.seconds = monotonic_seconds() - began;
  // Wine's console writes what it was given on its own time, and may do so after the program
  // has ended: all of it, until its end of the terminal (the last slave closed).
  for (const double ended = monotonic_seconds(); monotonic_seconds() - ended < 10;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    done.shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  if (WIFEXITED(status)) done.status = WEXITSTATUS(status);
  return done;
}

std::string linux_program_output(const std::vector<std::string>& args, const char* lang) {
  std::string command = std::string("printf y | LANG=") + lang + " " + ZED_PROGRAM;
  for (const std::string& arg : args) command += " " + arg;
  command += " 2>/dev/null";
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

TEST_F(WineRun, CtrlCOnTheDrawnScreenNeverStopsTheRun) {
  TerminalRun run = run_on_terminal({"COM2"}, {0.5, 1.5, 2.5});
  EXPECT_EQ(run.status, 0) << run.shown;
  const TerminalImage image(run.shown);
  EXPECT_TRUE(image.shows("                         Offhook command sent.")) << image.text();
  // Drawn: the console's own sequences reached the terminal.
  EXPECT_NE(run.shown.find("\x1b["), std::string::npos);
}

TEST_F(WineRun, CtrlCAtThePromptIsTheKey) {
  TerminalRun run = run_on_terminal({"Q"}, {1.0});
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_GT(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 10.0);
  // The help screen follows the key.
  const TerminalImage image(run.shown);
  EXPECT_TRUE(image.shows("COM3    H3E8     5")) << image.text();
}

// The drawing for a console without virtual-terminal sequences, read back from Wine's console
// (console_api_probe.exe): every cell and the cursor as the screen model has them.
TEST_F(WineRun, TheConsoleApiDrawingShowsTheModelCellForCell) {
  TerminalRun run = run_on_terminal({}, {}, ZED_API_PROBE);
  EXPECT_EQ(run.status, 0) << run.shown;
}

// Wine's console takes the virtual-terminal mode and reads it back set, but writes the
// sequences into its cells as text: the drawing zed.exe picks there is the console API's.
TEST_F(WineRun, AConsoleThatSaysItTakesSequencesButDoesNotIsDrawnThroughTheConsoleApi) {
  TerminalRun run = run_on_terminal({"screen-output"}, {}, ZED_API_PROBE);
  EXPECT_EQ(run.status, 0) << run.shown;
}

// On a console the account, the diagram and a path read right whatever the console's code
// page (Wine's is 437 with LANG=C.UTF-8): their UTF-8 goes through WriteConsoleW.
TEST_F(WineRun, TheAccountTheDiagramAndPathsReadRightOnAConsole) {
  TerminalRun run = run_on_terminal({"COM2"}, {});
  EXPECT_EQ(run.status, 0) << run.shown;
  const TerminalImage image(run.shown);
  EXPECT_TRUE(image.shows("The line, in seconds (\u2571\u2571: a pause drawn short):"))
      << image.text();
  EXPECT_TRUE(image.shows("\u2500\u2500\u2500\u2500\u2500\u2500")) << image.text();
  EXPECT_TRUE(image.shows("  At the end: off hook (line busy)")) << image.text();
  // The note for a person names what --device takes on Windows.
  EXPECT_TRUE(
      image.shows("zed: note: simulated PC; nothing left this machine. A real port: "
                  "--device PORT"))
      << image.text();

  TerminalRun refused = run_on_terminal({"--vcd", "C:\\z\u00e9d\\nul.vcd", "COM2"}, {});
  EXPECT_EQ(refused.status, 2) << refused.shown;
  const TerminalImage words(refused.shown);
  EXPECT_TRUE(words.shows("zed: C:\\z\u00e9d\\nul.vcd: exists and is not a regular file"))
      << words.text();
}

// Console events that Wine's console never sends, played through the program's own handler
// from a thread of their own (console_event_probe.exe).
class KeyEvents : public WineRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyEvents, AtThePromptAreTheKey) {
  TerminalRun run = run_on_terminal({"800", GetParam(), "Q"}, {}, ZED_EVENT_PROBE);
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_GT(run.seconds, 0.8);
  EXPECT_LT(run.seconds, 10.0);
  const TerminalImage image(run.shown);
  EXPECT_TRUE(image.shows("COM3    H3E8     5")) << image.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEvents, ::testing::Values("ctrl-c", "break"),
                         [](const auto& info) {
                           return std::string(info.param) == "break" ? std::string("ctrl_break")
                                                                     : std::string("ctrl_c");
                         });

class EndingEvents : public WineRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndingEvents, PutThePortBackAndEndWithStatusOne) {
  ComPortSession session(ComPortSpec{{}});
  RunSpec spec = session.run_spec({"600", GetParam(), "--device", "COM5", "COM2"});
  spec.program = ZED_EVENT_PROBE;
  session.mark_start();
  ComPortRun run;
  run.found = session.modem().settings();
  run.result = WinePrefix::get().run(spec);
  session.collect(run);

  EXPECT_EQ(run.result.status, 1) << run.result.err;
  EXPECT_EQ(run.received, "");
  EXPECT_EQ(run.result.out.find("command sent"), std::string::npos) << run.result.out;
  // Down for the pulse when the event came; back up, as found, right after it.
  const std::vector<LineChange> dtr = changes_of(run, "DTR");
  ASSERT_EQ(dtr.size(), 2u);
  EXPECT_EQ(dtr[1].level, 1);
  EXPECT_LT(dtr[1].at - dtr[0].at, 0.9);
  EXPECT_EQ(frame_of(run.after), frame_of(run.found));
  EXPECT_LT(run.result.seconds, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingEvents, ::testing::Values("close", "logoff", "shutdown"),
                         [](const auto& info) { return std::string(info.param); });

// What the Linux program writes for these arguments on standard output and standard error.
RunResult linux_program_streams(const std::vector<std::string>& args) {
  const std::string out = case_file("linux.out");
  const std::string err = case_file("linux.err");
  std::string command = std::string(ZED_PROGRAM);
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " </dev/null >" + out + " 2>" + err;
  RunResult result;
  result.status = WEXITSTATUS(std::system(command.c_str()));
  std::ifstream o(out, std::ios::binary);
  std::ifstream e(err, std::ios::binary);
  std::stringstream ot;
  std::stringstream et;
  ot << o.rdbuf();
  et << e.rdbuf();
  result.out = ot.str();
  result.err = et.str();
  return result;
}

std::string without_cr(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

TEST_F(WineRun, HelpVersionAndRefusalsAreTheLinuxProgramsWords) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                               {"--bogus"},
                                               {"--modem=fax", "COM2"},
                                               {"--quiet", "--check", "Q", "--trace"},
                                               {"H01A", "I4"},
                                               {"H2F9", "I3"},
                                               {"COM2", "I1"},
                                               {"--check", "H100", "I4"},
                                               {"--device="}}) {
    RunSpec spec;
    spec.args = args;
    RunResult windows = WinePrefix::get().run(spec);
    RunResult linux = linux_program_streams(args);
    EXPECT_EQ(windows.status, linux.status) << args[0];
    EXPECT_EQ(without_cr(windows.err), linux.err) << args[0];
    // The screen's stream form ends its lines in CR LF on both; what stdio writes gets its CR
    // on Windows only.
    EXPECT_EQ(without_cr(windows.out), without_cr(linux.out)) << args[0];
  }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return text + "\n(no \"" + from + "\" to replace)";
  return text.replace(at, from.size(), to);
}

// --help is the Linux program's but for what zed.exe does otherwise: COM port names, the
// carrier's one test, /? and zed.txt; /? itself shows ZED's own help screen.
TEST_F(WineRun, HelpIsTheWindowsProgramsAndSlashQuestionMarkShowsTheHelpScreen) {
  RunSpec spec;
  spec.args = {"--help"};
  RunResult windows = WinePrefix::get().run(spec);
  RunResult linux = linux_program_streams({"--help"});
  EXPECT_EQ(windows.status, 0);
  EXPECT_EQ(windows.err, "");
  std::string expected =
      replaced(linux.out,
               "  --device PATH   drive a real serial device at PATH through the simulated UART\n",
               "  --device PORT   the COM port of a real modem: COM3, or \\\\.\\COM10 and up\n");
  expected =
      replaced(expected, "--option=VALUE.\n",
               "--option=VALUE.\n"
               "\n"
               "The carrier is tested once, before the line is touched: a call that comes in\n"
               "later is not seen, and the command cuts it.\n"
               "zed.exe /? (like any arguments ZED cannot use) shows ZED's own help screen\n"
               "after a key, as on DOS; --help shows this text.\n");
  expected = replaced(expected, "See zed(1) for more.\n", "See zed.txt for more.\n");
  EXPECT_EQ(without_cr(windows.out), expected);
  EXPECT_EQ(windows.out.find("zed(1)"), std::string::npos);
  EXPECT_EQ(windows.out.find("PATH"), std::string::npos);

  spec.args = {"/?"};
  spec.input = "y";
  RunResult help = WinePrefix::get().run(spec);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Press any key for help"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find(" Calling syntax:   ZED <PORT> <IRQ> <X>"), std::string::npos)
      << help.out;
}

class StreamForm : public WineRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(StreamForm, IsTheLinuxProgramsTextWithCrLf) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"COM2"}, std::vector<std::string>{"Q"}}) {
    RunSpec spec;
    spec.args = args;
    spec.input = "y";
    spec.environment = {std::string("LANG=") + GetParam()};
    RunResult run = WinePrefix::get().run(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected = linux_program_output(args, GetParam());
    ASSERT_NE(expected, "");
    EXPECT_EQ(run.out, expected);
    // The account on standard error: CR LF line ends, as Windows text has them.
    if (args[0] == "COM2") {
      EXPECT_NE(run.err.find("  answered OK\r\n"), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, StreamForm, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& info) {
                           return std::string(info.param).find("UTF") != std::string::npos
                                      ? std::string("utf8")
                                      : std::string("ascii");
                         });

}  // namespace
}  // namespace zed::wine
