// What to tell a person whose --device could not be opened: the serial ports this machine has
// (as sysfs lists them, the same ones the shell's completion offers), the name they may have
// meant, and who may open a node that refused them. Nothing here opens a device: the lookups
// only stat and read sysfs.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/posix/tty_kind.h"

namespace zed::posix {

// The serial ports in sysfs's class tty, as paths under records.dev: every ttyS port whose
// type is not 0 (0: no UART behind the name), and every USB and ACM port; in order.
std::vector<std::string> serial_ports(const SystemRecords& records = SystemRecords());

// After "PATH: no such device": "; did you mean /dev/NAME?" for a bare name that is there, else
// the machine's serial ports.
std::string missing_device_advice(const std::string& path,
                                  const SystemRecords& records = SystemRecords());

// After "PATH: permission denied": the node's mode, owner and group (as `node` gives them), and
// for the group dialout the command that adds `user` to it.
std::string denied_device_advice(const struct stat& node, const std::string& user);

// The name of the user this process runs as.
std::string user_name();

}  // namespace zed::posix
