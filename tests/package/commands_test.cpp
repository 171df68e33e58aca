// What the shipped files say to zed, read the way zed reads it: the unit's two command lines
// give the options the unit means, and the bash completion offers every option and modem
// profile zed knows.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/options.h"
#include "platform/sim/modem.h"

namespace zed::posix {
namespace {

std::string file_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words of the unit's KEY= line, %I as systemd gives it for zed@ttyUSB0.
std::vector<std::string> unit_command(const std::string& key) {
  const std::string unit = file_text(ZED_UNIT_FILE);
  std::smatch line;
  if (!std::regex_search(unit, line, std::regex("\n" + key + "=([^\n]*)"))) return {};
  std::vector<std::string> words;
  std::istringstream in(line[1].str());
  for (std::string word; in >> word;) {
    for (size_t at; (at = word.find("%I")) != std::string::npos;) word.replace(at, 2, "ttyUSB0");
    words.push_back(word);
  }
  return words;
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
  std::vector<std::string> words = unit_command(expected.key);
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
                                           UnitCommand{"ExecStop", false, "X COM1"}),
                         [](const auto& info) { return std::string(info.param.key); });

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
}  // namespace zed::posix
