// The serial ports zed.exe takes for --device: "COM3", or the device path "\\.\COM10" (the form
// Windows needs from COM10 on; any COM port may be named so). Letters in either case. Portable
// text work, so the host's tests check it too.
#pragma once

#include <string>

namespace zed::windows {

// The highest port number Windows gives a COM port.
constexpr int kLastComPort = 256;

struct ComPortName {
  std::string name;  // "COM10": for messages and the port's mutex
  std::string path;  // "\\.\COM10": what CreateFileW opens
};

// False for any other text (a file, "COM0", "COM03", "LPT1", "COM3:", "\\.\COM3\x").
bool com_port_name(const std::string& text, ComPortName& port);

// The line for standard error (without "zed: ") that refuses `text` as a --device: "--device
// COM3: is not a serial port name (...)": "COM3:" is refused, not taken as COM3.
std::string refused_device_name(const std::string& text);

}  // namespace zed::windows
