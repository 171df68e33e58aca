// The DOS zip as a user gets it: its files, unpacked on the host, on DOSBox's drive C, where its
// ZED.COM shows the help screen (the one ZED.TXT shows) and takes the carrier road with exit
// code 0.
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

std::map<std::string, std::string> unpacked_zip() {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(ZED_DOS_ZIP_UNPACKED)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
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
  if (dosbox_program().empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "DOSBox is missing, and CI needs this run";
    GTEST_SKIP() << "DOSBox not found: the zip's ZED.COM in DOSBox skipped";
  }
  if (!fs::is_directory(ZED_DOS_ZIP_UNPACKED)) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "no unpacked zip in " << ZED_DOS_ZIP_UNPACKED;
    GTEST_SKIP() << "no unpacked zip (zip not found): the zip's ZED.COM in DOSBox skipped";
  }
  RunSpec spec;
  spec.files = unpacked_zip();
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

}  // namespace
}  // namespace zed::dosbox
