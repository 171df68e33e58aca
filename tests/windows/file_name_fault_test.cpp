// The --vcd names zed.exe refuses before anything is opened: Windows' devices in every folder
// and every spelling it takes them in, and names longer than the file system holds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/host/windows/file_name_fault.h"

namespace zed::host::windows {
namespace {

// The new file a replacement writes beside PATH: ".zed-" 16 hex digits ".tmp".
constexpr size_t kBeside = 25;

struct NameCase {
  const char* label;
  std::string path;
  size_t full_units;  // 0: the path's own length (an absolute path)
  FileNameFault fault;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

std::string repeated(char c, size_t n) {
  return std::string(n, c);
}

// "C:\" and names of `length` units each until the path is `total` units long, then ".vcd".
std::string path_of_length(size_t total) {
  std::string path = "C:\\";
  while (path.size() + 4 < total) {
    const size_t left = total - 4 - path.size();
    path += repeated('d', left > 101 ? 100 : left);
    if (path.size() + 4 < total) path += '\\';
  }
  return path + ".vcd";
}

const NameCase kNames[] = {
    {"plain_file", "C:\\zed\\line.vcd", 0, FileNameFault::kNone},
    {"relative_file", "line.vcd", 20, FileNameFault::kNone},
    {"nul", "NUL", 10, FileNameFault::kDevice},
    {"nul_lower_case_with_extension", "nul.vcd", 10, FileNameFault::kDevice},
    {"con", "CON", 10, FileNameFault::kDevice},
    {"aux_in_a_folder", "C:\\zed\\aux.vcd", 0, FileNameFault::kDevice},
    {"prn_forward_slashes", "C:/zed/Prn.txt", 0, FileNameFault::kDevice},
    {"com5", "COM5", 10, FileNameFault::kDevice},
    {"com5_with_extension", "COM5.vcd", 10, FileNameFault::kDevice},
    {"com1_on_a_drive", "D:com1", 10, FileNameFault::kDevice},
    {"lpt9", "lpt9.log", 10, FileNameFault::kDevice},
    {"com_superscript_one", "COM\xC2\xB9.vcd", 10, FileNameFault::kDevice},
    {"trailing_blanks", "C:\\zed\\nul  ", 0, FileNameFault::kDevice},
    {"trailing_dots", "C:\\zed\\con...", 0, FileNameFault::kDevice},
    {"blank_before_extension", "aux .vcd", 10, FileNameFault::kDevice},
    {"stream_colon", "nul:x", 10, FileNameFault::kDevice},
    {"console_input", "CONIN$", 10, FileNameFault::kDevice},
    {"com0_is_a_file", "COM0.vcd", 10, FileNameFault::kNone},
    {"com10_is_a_file", "COM10.vcd", 10, FileNameFault::kNone},
    {"longer_stem_is_a_file", "nullable.vcd", 14, FileNameFault::kNone},
    {"blank_before_device_is_a_file", " nul.vcd", 10, FileNameFault::kNone},
    {"device_as_folder_only", "C:\\nul\\line.vcd", 0, FileNameFault::kNone},
    {"device_path", "\\\\.\\COM5", 0, FileNameFault::kDevice},
    {"device_path_volume", "\\\\.\\C:", 0, FileNameFault::kDevice},
    {"device_path_pipe", "\\\\.\\pipe\\zed", 0, FileNameFault::kDevice},
    {"device_path_to_a_file", "\\\\.\\C:\\zed\\nul.vcd", 0, FileNameFault::kNone},
    {"literal_path_names_no_device", "\\\\?\\C:\\zed\\nul.vcd", 0, FileNameFault::kNone},
    {"component_of_255", "C:\\" + repeated('a', 251) + ".vcd", 0, FileNameFault::kNone},
    {"component_of_256", "C:\\zed\\" + repeated('a', 252) + ".vcd", 0, FileNameFault::kTooLong},
    {"final_name_of_300", "C:\\" + repeated('a', 296) + ".vcd", 0, FileNameFault::kTooLong},
    {"folder_of_256", "C:\\" + repeated('f', 256) + "\\x.vcd", 0, FileNameFault::kTooLong},
    // 128 characters of two UTF-16 units each are 256 units in 512 bytes.
    {"component_of_256_units",
     "C:\\" +
         [] {
           std::string s;
           for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x93\x9E";
           return s;
         }(),
     0, FileNameFault::kTooLong},
    {"component_of_255_units_in_more_bytes",
     "C:\\" +
         [] {
           std::string s;
           for (int i = 0; i < 255; ++i) s += "\xC3\xA9";
           return s;
         }(),
     0, FileNameFault::kNone},
    {"literal_path_has_no_component_of_256", "\\\\?\\C:\\" + repeated('a', 256), 0,
     FileNameFault::kTooLong},
    {"path_of_259", path_of_length(259), 0, FileNameFault::kNone},
    {"path_of_260", path_of_length(260), 0, FileNameFault::kTooLong},
    {"relative_name_in_a_deep_folder", "line.vcd", 270, FileNameFault::kTooLong},
    {"literal_path_over_max_path", "\\\\?\\" + path_of_length(400), 0, FileNameFault::kNone},
    {"device_path_over_max_path", "\\\\.\\" + path_of_length(300), 0, FileNameFault::kTooLong},
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, AreRefusedForWhatWindowsMakesOfThem) {
  const NameCase& c = GetParam();
  const size_t full = c.full_units ? c.full_units : utf16_units(c.path);
  EXPECT_EQ(file_name_fault(c.path, full), c.fault) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// The new file beside PATH must fit too: a short final name in a deep folder does not leave it
// room.
TEST(FileNameBeside, CountsTheLongerNameOfTheNewFile) {
  const std::string folder = "C:\\" + repeated('f', 200) + "\\" + repeated('g', 40);
  const std::string path = folder + "\\a.vcd";
  ASSERT_EQ(file_name_fault(path, path.size()), FileNameFault::kNone);
  EXPECT_EQ(file_name_fault(path, path.size(), kBeside), FileNameFault::kTooLong);
  const std::string shorter = folder.substr(0, folder.size() - 20) + "\\a.vcd";
  EXPECT_EQ(file_name_fault(shorter, shorter.size(), kBeside), FileNameFault::kNone);
  // A final name longer than the new file's: only its own length counts.
  const std::string longer = folder.substr(0, folder.size() - 20) + "\\" + repeated('n', 30);
  EXPECT_EQ(file_name_fault(longer, longer.size(), kBeside), FileNameFault::kNone);
}

TEST(FileNameWords, AreTheLinuxProgramsWords) {
  EXPECT_STREQ(file_name_fault_text(FileNameFault::kDevice), "exists and is not a regular file");
  EXPECT_STREQ(file_name_fault_text(FileNameFault::kTooLong), "File name too long");
  EXPECT_STREQ(file_name_fault_text(FileNameFault::kNone), "");
}

TEST(Utf16Units, CountTwoForACharacterPastTheBasicPlane) {
  EXPECT_EQ(utf16_units("abc"), 3u);
  EXPECT_EQ(utf16_units("\xC3\xA9"), 1u);
  EXPECT_EQ(utf16_units("\xE2\x94\x80"), 1u);
  EXPECT_EQ(utf16_units("\xF0\x9F\x93\x9E"), 2u);
}

}  // namespace
}  // namespace zed::host::windows
