#include "platform/posix/line_name.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace zed::posix {

namespace {
// Linux's fixed numbers (Documentation/admin-guide/devices.txt).
constexpr unsigned kTtyMajor = 4;     // tty0 is the foreground virtual console
constexpr unsigned kTtyAuxMajor = 5;  // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx
constexpr unsigned kLastTtyAuxMinor = 2;
constexpr unsigned kPtySlaveMajor = 136;  // UNIX98_PTY_SLAVE_MAJOR, and the seven after it
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;
constexpr const char* kDevName = "DEVNAME=";
constexpr size_t kUeventSize = 4096;

// Nodes whose open reaches another terminal each time: the caller's controlling terminal,
// the console (wherever it points), a new pseudo-terminal, the foreground virtual console.
bool reaches_another_terminal(dev_t rdev) {
  return (major(rdev) == kTtyAuxMajor && minor(rdev) <= kLastTtyAuxMinor) ||
         (major(rdev) == kTtyMajor && minor(rdev) == 0);
}

// DEVNAME from the device's uevent in sysfs; "" when there is none.
std::string sysfs_name(dev_t rdev, const std::string& sysfs) {
  const std::string uevent = sysfs + "/dev/char/" + std::to_string(major(rdev)) + ":" +
                             std::to_string(minor(rdev)) + "/uevent";
  const int fd = ::open(uevent.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  char text[kUeventSize];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return "";
  const std::string lines(text, static_cast<size_t>(n));
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    if (line.rfind(kDevName, 0) == 0) {
      const std::string name = line.substr(std::strlen(kDevName));
      // A name is a path below /dev, never one that climbs out of it.
      if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return "";
      return name;
    }
    at = end + 1;
  }
  return "";
}

// The path's name below the /dev it lies in ("pts/3"), or its last part.
std::string name_of_path(const std::string& path, const std::string& dev) {
  const std::string prefix = dev + "/";
  if (path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_directory(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}
}  // namespace

LineName line_name(const std::string& path, dev_t rdev, const SystemRecords& records) {
  if (reaches_another_terminal(rdev)) return {LineName::kNoLine, ""};
  const std::string named = sysfs_name(rdev, records.sysfs);
  if (!named.empty()) return {LineName::kLine, named};
  // Pseudo-terminal slaves have no entry in sysfs: their numbers are their index.
  if (major(rdev) >= kPtySlaveMajor && major(rdev) < kPtySlaveMajor + kPtySlaveMajors) {
    const unsigned index = (major(rdev) - kPtySlaveMajor) * kMinorsPerMajor + minor(rdev);
    return {LineName::kLine, "pts/" + std::to_string(index)};
  }
  // A tty sysfs knows (its class entry is there) but names no node of: the path has to do.
  const LineName::Kind kind =
      is_directory(records.sysfs + "/dev/char") ? LineName::kLine : LineName::kUnknown;
  return {kind, name_of_path(path, records.dev)};
}

std::string lock_device_path(const LineName& name) {
  return "/dev/" + name.kernel_name;
}

}  // namespace zed::posix
