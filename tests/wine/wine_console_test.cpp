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

namespace zed::wine {
namespace {

constexpr char kCtrlC = 3;

struct TerminalRun {
  int status = -1;
  double seconds = 0;
  std::string shown;  // everything the terminal got
};

// A run on a pseudo-terminal of its own as the console, with Ctrl-C typed at the given times.
TerminalRun run_on_terminal(const std::vector<std::string>& args, std::vector<double> ctrl_c_at) {
  TerminalRun done;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  grantpt(master);
  unlockpt(master);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  RunSpec spec;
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
  EXPECT_NE(run.shown.find("Offhook"), std::string::npos) << run.shown;
  // Drawn: the console's own sequences reached the terminal.
  EXPECT_NE(run.shown.find("\x1b["), std::string::npos);
}

TEST_F(WineRun, CtrlCAtThePromptIsTheKey) {
  TerminalRun run = run_on_terminal({"Q"}, {1.0});
  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_GT(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 10.0);
  // The help screen follows the key.
  EXPECT_NE(run.shown.find("H3E8"), std::string::npos) << run.shown;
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
