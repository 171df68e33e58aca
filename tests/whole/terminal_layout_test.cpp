// The zed program in a real terminal (tmux), as a person sees it at the end of a run: every
// line of the account within 80 columns, the diagram never wider than the terminal, the run's
// result and the account's answer as the last two lines, and the account in the terminal's own
// colours whatever they are. Only the simulated PC: no serial device is touched.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The output of a shell command.
std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
    lines.pop_back();
  return lines;
}

// Columns on the terminal: UTF-8's continuation bytes take none.
size_t width_of(const std::string& line) {
  size_t width = 0;
  for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

struct Layout {
  const char* name;
  int columns;
  int rows;
  const char* style;  // the terminal's default colours
};
void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

class TerminalLayout : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    socket_ = "zed-layout-" + std::to_string(getpid()) + "-" + GetParam().name;
  }
  void TearDown() override {
    if (!socket_.empty()) std::system((tmux() + " kill-server 2>/dev/null").c_str());
  }
  std::string tmux() const { return "tmux -f /dev/null -L " + socket_; }
  // A cross build's suite runs under an emulator, and so must the program tmux starts.
  static std::string runner() {
    const std::string words = ZED_PROGRAM_RUNNER;
    return words.empty() ? words : words + " ";
  }

  // Runs zed with `args` as the pane's one program and waits until it has ended; the pane
  // stays to be read.
  void run(const std::string& args) {
    const Layout& l = GetParam();
    const std::string command =
        "env TERM=xterm LANG=C.UTF-8 NO_COLOR= " + runner() + std::string(ZED_PROGRAM) + " " + args;
    ASSERT_EQ(std::system((tmux() + " new-session -d -x " + std::to_string(l.columns) + " -y " +
                           std::to_string(l.rows) + " -s run 'sleep 0.2; " + command +
                           "' \\; set-option -g remain-on-exit on \\; set-option -g "
                           "window-style '" +
                           l.style + "'")
                              .c_str()),
              0);
    // The run's end is the event waited for.
    for (;;) {
      const std::string dead = output_of(tmux() + " display-message -p -t run '#{pane_dead}'");
      if (dead.rfind("1", 0) == 0) break;
      usleep(50000);
    }
  }
  std::string capture(const char* flags) {
    // Without the line tmux adds for a dead pane.
    std::string text = output_of(tmux() + " capture-pane -p " + flags + " -t run");
    const size_t dead = text.find("Pane is dead");
    if (dead != std::string::npos) text.resize(text.rfind('\n', dead) + 1);
    return text;
  }

  std::string socket_;
};

TEST_P(TerminalLayout, TheResultAndTheAnswerAreLastAndNothingIsTooWide) {
  const Layout& l = GetParam();
  run("COM2");
  // What shows at the end: the last two lines.
  const std::vector<std::string> shown = lines_of(capture(""));
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "Offhook command sent.");
  EXPECT_EQ(shown.back(), "  answered OK");
  // Before them, that nothing real was touched (and where a real port is named); on a terminal
  // narrower than the line it wraps.
  const std::string note =
      "zed: note: simulated PC; nothing left this machine. A real port: --device PATH";
  ASSERT_GE(shown.size(), 4u);
  const std::string before =
      l.columns >= 80 ? shown[shown.size() - 3] : shown[shown.size() - 4] + shown[shown.size() - 3];
  EXPECT_EQ(before, note);
  // Everything, scrolled away or not; joined, so a line the terminal wrapped shows whole.
  const std::vector<std::string> lines = lines_of(capture("-J -S -"));
  bool in_account = false;
  bool in_diagram = false;
  for (const std::string& line : lines) {
    if (line.rfind("The simulated modem on COM2", 0) == 0) in_account = true;
    if (line.rfind("The line, in seconds", 0) == 0) in_diagram = true;
    if (in_account) {
      EXPECT_LE(width_of(line), 80u) << line;
    }
    if (in_diagram) {
      EXPECT_LE(width_of(line), static_cast<size_t>(l.columns)) << line;
    }
  }
  EXPECT_TRUE(in_account);
  if (l.columns < 80) {
    EXPECT_FALSE(in_diagram) << "left out on a narrow terminal";
    bool said = false;
    for (const std::string& line : lines) said |= line.find("--vcd") != std::string::npos;
    EXPECT_TRUE(said);
  } else {
    EXPECT_TRUE(in_diagram);
  }
}

TEST_P(TerminalLayout, TheAccountIsInTheTerminalsOwnColours) {
  run("--carrier COM2");
  // With the escape sequences of each cell's colours: from the account on, none at all.
  const std::string text = capture("-e");
  const size_t account = text.find("The simulated modem on COM2");
  ASSERT_NE(account, std::string::npos) << text;
  const std::string after = text.substr(account);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TerminalLayout,
    ::testing::Values(Layout{"vt_80x25_dark", 80, 25, "fg=white,bg=black"},
                      Layout{"vt_80x25_light", 80, 25, "fg=black,bg=white"},
                      Layout{"narrow_60x20_dark", 60, 20, "fg=white,bg=black"},
                      Layout{"narrow_60x20_light", 60, 20, "fg=black,bg=white"},
                      Layout{"wide_132x43_dark", 132, 43, "fg=white,bg=black"},
                      Layout{"wide_132x43_light", 132, 43, "fg=black,bg=white"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
