// What a device is, told before anything opens it (opening some devices acts: a watchdog is
// armed by its open), and who else has it open. Linux's own records: the class sysfs gives a
// character device, the pseudo-terminal slaves' majors in /proc/devices, and /proc/*/fd.
#pragma once

#include <sys/types.h>

#include <string>

namespace zed::posix {

// Where the records are: the system's, or a test's own trees.
struct SystemRecords {
  std::string sysfs = "/sys";
  std::string proc = "/proc";
};

enum class DeviceKind {
  kTerminal,  // sysfs puts it in the class tty, or it is a Unix98 pseudo-terminal slave
  kOther,     // any other character device
  kUnknown,   // sysfs is not mounted: nothing can be told before the open
};

// `path` names the character device `rdev` (as stat found it).
DeviceKind device_kind(const std::string& path, dev_t rdev,
                       const SystemRecords& records = SystemRecords());

// No process but this one has the device `rdev` open. False also when some process's
// descriptors cannot be looked at.
bool no_other_process_has_open(dev_t rdev, const SystemRecords& records = SystemRecords());

}  // namespace zed::posix
