// Where the host homes let a UART sit. The driver uses the registers at base to base + 6,
// counted modulo 65536; a base that puts one of them on the 8259 interrupt controller (0x20,
// 0x21) would have the driver program the controller as a UART, so the host refuses it before
// anything is opened or drawn. On the simulated PC the same goes for a base among another
// UART's registers without being its base: the driver's writes would land on that UART (its
// THR sends a byte to its modem, its MCR drops DTR), whose line may be in a call. ZED.COM does
// as it is told.
#pragma once

#include <string>

namespace zed::posix {

// The one line for standard error (without "zed: ") that refuses the port this command tail
// names; empty when the tail names none or one the host accepts. `simulated_pc`: the port is
// to be one of the simulated PC's, which has UARTs of its own at the standard addresses.
std::string refused_port(const std::string& command_tail, bool simulated_pc = false);

}  // namespace zed::posix
