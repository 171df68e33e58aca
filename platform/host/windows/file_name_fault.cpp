#include "platform/host/windows/file_name_fault.h"

#include <cctype>

namespace zed::host::windows {

namespace {
// The third character of a prefix: \\?\C:\x, the name goes to the file system as it is,
// without the Win32 rules; \\.\COM5, the device namespace.
constexpr char kLiteralMark = '?';
constexpr char kDeviceMark = '.';
constexpr size_t kPrefixLength = 4;

// The names Windows keeps for its devices, in every folder: these, and COM or LPT with one
// digit 1..9 or a superscript one, two or three.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr const char* kNumberedDevices[] = {"COM", "LPT"};
constexpr const char* kSuperscriptDigits[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// "\\?\" or "//?/" with `mark` in the third place.
bool has_prefix(const std::string& path, char mark) {
  return path.size() >= kPrefixLength && is_separator(path[0]) && is_separator(path[1]) &&
         path[2] == mark && is_separator(path[3]);
}

bool same_letters(const std::string& text, size_t at, size_t length, const char* name) {
  size_t i = 0;
  for (; i < length && name[i]; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != name[i]) return false;
  }
  return i == length && name[i] == '\0';
}

// A drive at `at`: "C:".
bool is_drive(const std::string& path, size_t at) {
  return path.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(path[at])) &&
         path[at + 1] == ':';
}

// Windows takes a final name as a device from its stem: the name cut at its first '.' or ':',
// trailing blanks dropped ("nul", "NUL.vcd", "aux .txt", "com5:", "Con. . ").
bool names_device(const std::string& name) {
  size_t length = name.find_first_of(".:");
  if (length == std::string::npos) length = name.size();
  while (length > 0 && name[length - 1] == ' ') --length;
  for (const char* device : kDeviceNames) {
    if (same_letters(name, 0, length, device)) return true;
  }
  for (const char* device : kNumberedDevices) {
    if (length < 4 || !same_letters(name, 0, 3, device)) continue;
    const std::string number = name.substr(3, length - 3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    for (const char* digit : kSuperscriptDigits) {
      if (number == digit) return true;
    }
  }
  return false;
}
}  // namespace

size_t utf16_units(const std::string& utf8) {
  size_t units = 0;
  for (const char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Each character's lead byte counts once; one of four bytes (past U+FFFF) twice.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

FileNameFault file_name_fault(const std::string& path, size_t full_units, size_t beside_units) {
  const bool literal = has_prefix(path, kLiteralMark);
  const bool device_space = has_prefix(path, kDeviceMark);
  size_t start = literal || device_space ? kPrefixLength : 0;
  // In the device namespace only a drive and a path on it name files (\\.\C:\x.vcd); anything
  // else is a device, a pipe or a volume.
  if (device_space) {
    if (!is_drive(path, start) || path.size() < start + 3 || !is_separator(path[start + 2]))
      return FileNameFault::kDevice;
  }
  if (is_drive(path, start)) start += 2;

  std::string final_name;
  for (size_t at = start; at <= path.size();) {
    size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    final_name = path.substr(at, end - at);
    if (utf16_units(final_name) > kLongestComponent) return FileNameFault::kTooLong;
    at = end + 1;
  }
  if (!literal && !device_space && names_device(final_name)) return FileNameFault::kDevice;
  if (literal) return FileNameFault::kNone;

  const size_t final_units = utf16_units(final_name);
  size_t longest = full_units;
  if (beside_units > final_units) longest += beside_units - final_units;
  return longest + 1 > kMaxPath ? FileNameFault::kTooLong : FileNameFault::kNone;
}

const char* file_name_fault_text(FileNameFault fault) {
  switch (fault) {
    case FileNameFault::kDevice:
      return "exists and is not a regular file";
    case FileNameFault::kTooLong:
      return "File name too long";
    case FileNameFault::kNone:
      break;
  }
  return "";
}

}  // namespace zed::host::windows
