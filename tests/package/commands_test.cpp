// What the shipped files say to zed, read the way zed reads it: the unit's two zed command lines
// give the options the unit means, its shell lines run zed (and udevadm) exactly when they
// should, and the bash completion offers every option and modem profile zed knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/program/options.h"
#include "platform/sim/modem.h"

namespace zed::program {
namespace {

std::string file_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unit's KEY= line, as written in the file.
std::string unit_line(const std::string& key) {
  const std::string unit = file_text(ZED_UNIT_FILE);
  std::smatch line;
  if (!std::regex_search(unit, line, std::regex("\n" + key + "=([^\n]*)"))) return "";
  return line[1].str();
}

// A command line as systemd reads it for zed@ttyUSB0: words split at blanks, one single-quoted
// word kept whole, %I, %% and $$ replaced. Enough for the unit's own lines.
std::vector<std::string> unit_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'' && (quoted || !in_word)) {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '%' && i + 1 < line.size() && line[i + 1] == 'I') {
      word += "ttyUSB0";
      ++i;
      in_word = true;
    } else if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) {
      word += c;
      ++i;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// What a line's program is given: the words themselves, or for `/bin/sh -c SCRIPT ARG0 ARG1..`
// the words of the script's `"$0" ...` (up to `;` or `||`) with $0 and $1 put in.
std::vector<std::string> zed_command(const std::vector<std::string>& words) {
  if (words.size() < 3 || words[0] != "/bin/sh" || words[1] != "-c") return words;
  std::smatch run;
  if (!std::regex_search(words[2], run, std::regex("(\"\\$0\"[^;|\n]*)"))) return {};
  std::vector<std::string> command;
  std::istringstream in(run[1].str());
  for (std::string word; in >> word;) {
    if (word == "\"$0\"" && words.size() > 3) word = words[3];
    if (word == "\"$1\"" && words.size() > 4) word = words[4];
    command.push_back(word);
  }
  return command;
}

struct UnitCommand {
  const char* key;
  bool keep_dtr;
  const char* command_tail;
};
void PrintTo(const UnitCommand& command, std::ostream* out) {
  *out << command.key;
}

class UnitCommandLine : public ::testing::TestWithParam<UnitCommand> {};

TEST_P(UnitCommandLine, GivesTheOptionsTheUnitMeans) {
  const UnitCommand& expected = GetParam();
  std::vector<std::string> words = zed_command(unit_words(unit_line(expected.key)));
  ASSERT_FALSE(words.empty()) << "no " << expected.key << "= in " << ZED_UNIT_FILE;
  EXPECT_EQ(words[0].substr(words[0].rfind('/') + 1), "zed");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  HostOptions options;
  OptionsResult result = parse_host_options(static_cast<int>(argv.size()), argv.data(), options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(options.check);
  EXPECT_EQ(options.keep_dtr, expected.keep_dtr);
  EXPECT_EQ(options.device, "/dev/ttyUSB0");
  EXPECT_EQ(options.command_tail, expected.command_tail);
  EXPECT_FALSE(options.quiet) << "the journal should get the account";
}

INSTANTIATE_TEST_SUITE_P(ZedService, UnitCommandLine,
                         ::testing::Values(UnitCommand{"ExecStart", true, "COM1"},
                                           UnitCommand{"ExecStopPost", false, "X COM1"}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(ZedService, HasNoExecStop) {
  // systemd runs no ExecStop= for a start the stop cut short: the on-hook run is ExecStopPost=.
  EXPECT_EQ(unit_line("ExecStop"), "");
}

// A unit line's shell script run by /bin/sh as systemd would run it, with $0 a stand-in that
// writes its arguments to `log` and then runs `then`. Returns sh's exit status.
int run_unit_script(const std::string& key, const std::string& environment,
                    const std::string& stand_in, const std::string& device, const std::string& log,
                    const std::string& then = "") {
  std::vector<std::string> words = unit_words(unit_line(key));
  if (words.size() < 3 || words[0].find("/bin/sh") == std::string::npos) return -1;
  const std::string script_file = log + ".sh";
  {
    std::ofstream script(script_file);
    script << words[2];
  }
  {
    std::ofstream program(stand_in);
    program << "#!/bin/sh\necho \"$*\" >>" << log << "\n" << then << "\n";
  }
  const std::string command = "chmod +x " + stand_in + " && env " + environment +
                              " /bin/sh -c \"$(cat " + script_file + ")\" " + stand_in + " " +
                              device;
  return std::system(command.c_str());
}

struct StopAfter {
  const char* name;
  const char* exit_status;     // $EXIT_STATUS as systemd sets it for ExecStopPost=
  const char* service_result;  // $SERVICE_RESULT, the unit's result when the run began
  bool puts_back;
  bool on_hook_fails;  // the on-hook run itself ends with status 1 (busy, a carrier)
  bool succeeds;       // ExecStopPost= ends with 0: the unit may end inactive
};
void PrintTo(const StopAfter& stop, std::ostream* out) {
  *out << stop.name;
}

class OnHookRun : public ::testing::TestWithParam<StopAfter> {};

// The unit ends inactive only when ExecStopPost= succeeds and the result is still success: a
// start merged into the first start's job then answers 0 only for a line that is free because
// the unit was stopped, never after a failed or killed start (even after a reset-failed).
TEST_P(OnHookRun, FollowsEveryStartThatMayHaveSentAndFailsAfterAFailedOne) {
  const StopAfter& c = GetParam();
  const std::string folder = ::testing::TempDir() + "on_hook_" + c.name;
  std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
  const std::string log = folder + "/ran";
  const int status = run_unit_script(
      "ExecStopPost",
      std::string("EXIT_STATUS=") + c.exit_status + " SERVICE_RESULT=" + c.service_result,
      folder + "/zed", "/dev/ttyUSB0", log, c.on_hook_fails ? "exit 1" : "");
  const std::string ran = file_text(log.c_str());
  EXPECT_EQ(ran, c.puts_back ? "--check --device /dev/ttyUSB0 X COM1\n" : "");
  EXPECT_EQ(status == 0, c.succeeds) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(
    ZedService, OnHookRun,
    ::testing::Values(
        StopAfter{"stop_of_an_active_unit", "0", "success", true, false, true},
        StopAfter{"stop_of_an_active_unit_line_taken", "0", "success", true, true, false},
        StopAfter{"start_that_failed", "1", "exit-code", true, false, false},
        StopAfter{"start_with_no_usable_command", "2", "exit-code", false, false, false},
        StopAfter{"start_that_met_a_carrier", "3", "exit-code", false, false, false},
        StopAfter{"start_not_answered", "4", "exit-code", true, false, false},
        StopAfter{"start_cut_short_by_the_stop", "TERM", "success", true, false, true},
        StopAfter{"start_killed", "KILL", "signal", true, false, false},
        StopAfter{"start_timed_out", "TERM", "timeout", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct NodeGroup {
  const char* name;
  bool dialout;
  bool triggers;
};
void PrintTo(const NodeGroup& node, std::ostream* out) {
  *out << node.name;
}

class NodeBeforeStart : public ::testing::TestWithParam<NodeGroup> {};

TEST_P(NodeBeforeStart, IsGivenBackToUdevOnlyWhenAGettyTookIt) {
  const NodeGroup& c = GetParam();
  const std::string folder = ::testing::TempDir() + "node_" + c.name;
  std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
  const std::string node = folder + "/ttyUSB0";
  { std::ofstream(node.c_str()) << ""; }
  if (c.dialout && std::system(("chgrp dialout " + node + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no group dialout here";
  if (!c.dialout && std::system(("chgrp 0 " + node + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot give the node group 0";
  const std::string log = folder + "/ran";
  // udev's add event gives the node its group back.
  const int status =
      run_unit_script("ExecStartPre", "", folder + "/udevadm", node, log, "chgrp dialout " + node);
  EXPECT_EQ(file_text(log.c_str()), c.triggers ? "trigger --action=add " + node + "\n" : "");
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(ZedService, NodeBeforeStart,
                         ::testing::Values(NodeGroup{"in_dialout", true, false},
                                           NodeGroup{"left_by_a_getty", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The words of one quoted list in the completion file: local NAME='...'.
std::set<std::string> completion_list(const std::string& name) {
  const std::string script = file_text(ZED_COMPLETION_FILE);
  std::smatch list;
  std::set<std::string> words;
  if (std::regex_search(script, list, std::regex("local " + name + "='([^']*)'"))) {
    std::istringstream in(list[1].str());
    for (std::string word; in >> word;) words.insert(word);
  }
  return words;
}

TEST(Completion, OffersTheOptionsZedKnows) {
  const std::set<std::string> offered = completion_list("options");
  ASSERT_FALSE(offered.empty()) << "no options list in " << ZED_COMPLETION_FILE;
  std::istringstream help(usage_text("zed"));
  const std::regex option_line("  (--[a-z-]+)( .*)?");
  std::set<std::string> known;
  for (std::string line; std::getline(help, line);) {
    std::smatch option;
    if (std::regex_match(line, option, option_line)) known.insert(option[1].str());
  }
  EXPECT_GE(known.size(), 5u) << "the --help text lists no options the way this test reads them";
  EXPECT_EQ(offered, known);
}

TEST(Completion, OffersTheModemProfilesZedKnows) {
  std::set<std::string> known;
  std::istringstream names(sim::modem_profile_names());
  for (std::string name; std::getline(names >> std::ws, name, ',');) known.insert(name);
  EXPECT_EQ(completion_list("profiles"), known);
  for (const std::string& name : completion_list("profiles")) {
    sim::ModemProfile profile;
    EXPECT_TRUE(sim::modem_profile_named(name, profile)) << name;
  }
}

}  // namespace
}  // namespace zed::program
