// What a device is, told before anything opens it (opening some devices acts: a watchdog is
// armed by its open). Linux's own records: the class sysfs gives a character device, the
// pseudo-terminal slaves' majors in /proc/devices.
#pragma once

#include <sys/types.h>

#include <string>

namespace zed::posix {

// Where the records are: the system's, or a test's own trees.
struct SystemRecords {
  std::string sysfs = "/sys";
  std::string proc = "/proc";
  std::string dev = "/dev";
};

enum class DeviceKind {
  kTerminal,  // sysfs puts it in the class tty, or it is a Unix98 pseudo-terminal slave
  kOther,     // any other character device
  kUnknown,   // sysfs is not mounted: nothing can be told before the open
};

// `path` names the character device `rdev` (as stat found it).
DeviceKind device_kind(const std::string& path, dev_t rdev,
                       const SystemRecords& records = SystemRecords());

}  // namespace zed::posix
