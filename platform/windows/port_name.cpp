#include "platform/windows/port_name.h"

#include <cctype>

namespace zed::windows {

namespace {
constexpr const char* kDevicePrefix = "\\\\.\\";

// `letters` must be upper case, as only the text's side is converted.
bool starts_with_letters(const std::string& text, size_t at, const char* letters) {
  for (size_t i = 0; letters[i]; ++i) {
    if (at + i >= text.size()) return false;
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != letters[i]) return false;
  }
  return true;
}
}  // namespace

bool com_port_name(const std::string& text, ComPortName& port) {
  size_t at = 0;
  if (text.compare(0, 4, kDevicePrefix) == 0) at = 4;
  if (!starts_with_letters(text, at, "COM")) return false;
  at += 3;
  // One to three digits, no leading zero: the names Windows gives its ports.
  const size_t digits = text.size() - at;
  // The limit of three digits also keeps the sum below from overflowing.
  if (digits < 1 || digits > 3 || text[at] == '0') return false;
  int number = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    number = number * 10 + (text[i] - '0');
  }
  if (number > kLastComPort) return false;
  // Rebuilding gives one spelling for each port: "com7" and "\\.\COM7" both become COM7, so they
  // also share one mutex name.
  port.name = "COM" + std::to_string(number);
  port.path = kDevicePrefix + port.name;
  return true;
}

std::string refused_device_name(const std::string& text) {
  // "is", not a colon: a name that ends in one ("COM3:") keeps its own, alone.
  return "--device " + text + " is not a serial port name (COM1 to COM" +
         std::to_string(kLastComPort) + ", or \\\\.\\COM10 and up)";
}

}  // namespace zed::windows
