/*
 * Tells terminals from other character devices by device number and path, without opening the
 * device itself. The sysfs class link decides wherever it can be read. Without one, a
 * pseudo-terminal slave is recognised by its major number or by the filesystem its path lies on.
 */
#include "platform/posix/tty_kind.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zed::posix {

namespace {
constexpr long kDevptsMagic = 0x1cd1;  // DEVPTS_SUPER_MAGIC

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The majors /proc/devices gives the pseudo-terminal slaves ("136 pts").
bool pty_slave_major(unsigned major_number, const std::string& proc) {
  std::ifstream devices(proc + "/devices");
  std::string line;
  bool character = false;
  while (std::getline(devices, line)) {
    // Block devices have majors of their own that may equal a character one, so only lines under
    // the character heading count. A heading yields no number and so never matches.
    if (line == "Character devices:") character = true;
    if (line == "Block devices:") character = false;
    std::istringstream fields(line);
    unsigned number = 0;
    std::string name;
    if (character && fields >> number >> name && number == major_number && name == "pts")
      return true;
  }
  return false;
}

bool on_devpts(const std::string& path) {
  struct statfs fs {};
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == kDevptsMagic;
}

}  // namespace

DeviceKind device_kind(const std::string& path, dev_t rdev, const SystemRecords& records) {
  const std::string classes = records.sysfs + "/dev/char";
  if (!is_directory(classes)) return DeviceKind::kUnknown;
  // Device 4:64 is looked up as /sys/dev/char/4:64/subsystem, whose link ends in the class name,
  // such as "tty".
  const std::string entry = classes + "/" + std::to_string(major(rdev)) + ":" +
                            std::to_string(minor(rdev)) + "/subsystem";
  char target[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
  if (n > 0) {
    const std::string subsystem(target, static_cast<size_t>(n));
    const size_t slash = subsystem.rfind('/');
    const std::string name = slash == std::string::npos ? subsystem : subsystem.substr(slash + 1);
    return name == "tty" ? DeviceKind::kTerminal : DeviceKind::kOther;
  }
  // Pseudo-terminal slaves have no entry of their own.
  if (pty_slave_major(major(rdev), records.proc) || on_devpts(path)) return DeviceKind::kTerminal;
  return DeviceKind::kOther;
}

}  // namespace zed::posix
