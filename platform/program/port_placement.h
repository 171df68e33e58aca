// Where the zed program lets a UART sit: the driver's own placement rule (serial/port.h), asked
// before any device is opened or anything drawn, with the UARTs of the home the run will use
// (the simulated PC's four; none beside a device's). A refused port gets one line on standard
// error and exit status 2.
#pragma once

#include <string>

#include "platform/host/machine.h"

namespace zed::program {

// The one line for standard error (without "zed: ") that refuses the port and IRQ this command
// tail names; empty when the tail names none (the help screen) or one the rule lets through.
// `machine` is the home's, which tells where its UARTs sit; null for a bus with none.
std::string refused_port(const std::string& command_tail, host::Machine* machine);

// The line for standard error (without "zed: ") when the run found no UART at the port this
// command tail names: the program's one road that ends with exit code 1 by itself.
std::string no_uart_answers(const std::string& command_tail);

}  // namespace zed::program
