// Where the host homes let a UART sit. The driver uses the registers at base to base + 6,
// counted modulo 65536; a base that puts one of them on the 8259 interrupt controller (0x20,
// 0x21) would have the driver program the controller as a UART, so the host refuses it before
// anything is opened or drawn. ZED.COM does as it is told.
#pragma once

#include <string>

namespace zed::posix {

// The one line for standard error (without "zed: ") that refuses the port this command tail
// names; empty when the tail names none or one the host accepts.
std::string refused_port(const std::string& command_tail);

}  // namespace zed::posix
