// The DOS zip as a user gets it: its files, unpacked on the host, on DOSBox's drive C, where its
// ZED.COM shows the help screen (the one ZED.TXT shows) and takes the carrier road with exit
// code 0. The FreeDOS package the same way, unpacked at the root of drive C as FreeDOS's
// package tools put it, its program run as BIN\ZED.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "dosbox_runner.h"

namespace zed::dosbox {
namespace {

namespace fs = std::filesystem;

// Every file below the folder, by its path inside it.
std::map<std::string, std::string> unpacked_zip(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), folder).generic_string()] = bytes.str();
  }
  return files;
}

// Why the zip cannot be run here, or "" when it can; CI needs the run, so there it fails.
std::string cannot_run(const char* unpacked) {
  if (dosbox_program().empty()) return "DOSBox not found: the zip in DOSBox skipped";
  if (!fs::is_directory(unpacked)) {
    return std::string("no unpacked zip in ") + unpacked + " (zip or unzip not found)";
  }
  return "";
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// The lines of a DOS text, each without its trailing blanks, the double rule (code 205 of code
// page 437) as '=' the way ZED.TXT draws it.
std::string plain_lines(std::string text) {
  std::string out;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + '\n';
      line.clear();
    } else {
      line += static_cast<unsigned char>(c) == 205 ? '=' : c;
    }
  }
  return out + line;
}

TEST(DosZip, ItsZedComRunsInDosbox) {
  const std::string why = cannot_run(ZED_DOS_ZIP_UNPACKED);
  if (!why.empty()) {
    if (in_ci()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  RunSpec spec;
  spec.files = unpacked_zip(ZED_DOS_ZIP_UNPACKED);
  ASSERT_EQ(spec.files.count("ZED.COM"), 1u) << "no ZED.COM in " << ZED_DOS_ZIP_UNPACKED;
  const std::regex dos_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
  for (const auto& [name, bytes] : spec.files) {
    EXPECT_TRUE(std::regex_match(name, dos_name)) << name << " is no 8.3 name";
  }
  // No UART answers on COM1 here: its LCR reads FF, so ZED sends nothing and says why.
  spec.batch = {"ZED >HELP.TXT"};
  for (const std::string& line : record_exit_code()) spec.batch.push_back(line);
  spec.batch.push_back("ZED COM1 >ROAD.TXT");
  const RunResult result = run_dosbox("zip_zed_com", spec);
  ASSERT_EQ(result.missing, "");
  ASSERT_FALSE(result.timed_out) << "DOSBox did not finish; see " << result.folder;

  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n") << "in " << result.folder;
  EXPECT_NE(
      result.file("HELP.TXT").value_or("").find(" Calling syntax:   ZED <PORT> <IRQ> <X>\r\n"),
      std::string::npos)
      << "in " << result.folder;
  // ZED.TXT shows the help screen as ZED.COM writes it, from its first line to its last.
  const std::string help = plain_lines(result.file("HELP.TXT").value_or(""));
  const size_t first = help.find(" Calling syntax:");
  ASSERT_NE(first, std::string::npos) << "in " << result.folder;
  std::string screen = help.substr(first);
  screen.erase(screen.find_last_not_of('\n') + 1);
  EXPECT_NE(plain_lines(spec.files["ZED.TXT"]).find(screen), std::string::npos)
      << "ZED.TXT does not show the help screen as ZED.COM writes it:\n"
      << screen;
  EXPECT_NE(result.file("ROAD.TXT")
                .value_or("")
                .find("No UART answers at port 3F8 -- no command sent!\r\n"),
            std::string::npos)
      << "in " << result.folder;
}

TEST(FreeDosZip, ItsBinZedRunsInDosbox) {
  const std::string why = cannot_run(ZED_FREEDOS_ZIP_UNPACKED);
  if (!why.empty()) {
    if (in_ci()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  RunSpec spec;
  spec.files = unpacked_zip(ZED_FREEDOS_ZIP_UNPACKED);
  ASSERT_EQ(spec.files.count("BIN/ZED.COM"), 1u)
      << "no BIN/ZED.COM in " << ZED_FREEDOS_ZIP_UNPACKED;
  // Run by its path, so that DOS takes the package's program, not the run folder's own.
  spec.batch = {"BIN\\ZED >HELP.TXT"};
  for (const std::string& line : record_exit_code()) spec.batch.push_back(line);
  spec.batch.push_back("BIN\\ZED COM1 >ROAD.TXT");
  spec.batch.push_back("TYPE APPINFO\\ZED.LSM >LSM.TXT");
  const RunResult result = run_dosbox("freedos_zip_zed_com", spec);
  ASSERT_EQ(result.missing, "");
  ASSERT_FALSE(result.timed_out) << "DOSBox did not finish; see " << result.folder;

  EXPECT_EQ(result.file("CODE.TXT").value_or("(none)"), "0\r\n") << "in " << result.folder;
  EXPECT_NE(
      result.file("HELP.TXT").value_or("").find(" Calling syntax:   ZED <PORT> <IRQ> <X>\r\n"),
      std::string::npos)
      << "in " << result.folder;
  // No UART answers on COM1 here: its LCR reads FF, so ZED sends nothing and says why.
  EXPECT_NE(result.file("ROAD.TXT")
                .value_or("")
                .find("No UART answers at port 3F8 -- no command sent!\r\n"),
            std::string::npos)
      << "in " << result.folder;
  EXPECT_EQ(result.file("LSM.TXT").value_or("").substr(0, 8), "Begin3\r\n")
      << "in " << result.folder;
}

}  // namespace
}  // namespace zed::dosbox
