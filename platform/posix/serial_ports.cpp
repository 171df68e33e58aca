/*
 * Finds the machine's serial ports in sysfs and words the advice for a device that is missing or
 * may not be opened. The port list feeds the missing-device advice, which falls back on it when it
 * has no single name to suggest. Both advice texts begin with their own separator, ready to follow
 * an error message.
 */
#include "platform/posix/serial_ports.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace zed::posix {

namespace {
constexpr const char* kSerialGroup = "dialout";

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// ttyS10 after ttyS9: the number part compared as a number.
bool port_order(const std::string& a, const std::string& b) {
  const size_t da = a.find_first_of("0123456789");
  const size_t db = b.find_first_of("0123456789");
  const std::string sa = a.substr(0, da);
  const std::string sb = b.substr(0, db);
  // Names with different stems, or without a number, compare as plain text, so ttyACM ports come
  // before ttyS and ttyUSB.
  if (sa != sb || da == std::string::npos || db == std::string::npos) return a < b;
  return std::atol(a.c_str() + da) < std::atol(b.c_str() + db);
}

// "crw-rw----", as ls shows a node's mode.
std::string mode_text(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISREG(mode) ? "-" : "?";
  const char* letters = "rwxrwxrwx";
  // The mask moves from the owner's read bit down to the others' execute bit: 0660 gives
  // rw-rw----.
  for (int bit = 0; bit < 9; ++bit) text += mode & (0400 >> bit) ? letters[bit] : '-';
  return text;
}

std::string owner_name(uid_t uid) {
  const passwd* p = getpwuid(uid);
  // An id without an account entry is shown as its number.
  return p ? p->pw_name : std::to_string(uid);
}

std::string group_name(gid_t gid) {
  const group* g = getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}
}  // namespace

std::vector<std::string> serial_ports(const SystemRecords& records) {
  std::vector<std::string> names;
  const std::string folder = records.sysfs + "/class/tty";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (starts_with(name, "ttyUSB") || starts_with(name, "ttyACM")) {
      names.push_back(name);
    } else if (starts_with(name, "ttyS")) {
      // The 8250 driver names every port it may have; a type of 0 has no UART behind it.
      std::ifstream type(folder + "/" + name + "/type");
      int value = 0;
      // A type that cannot be read leaves the port out, just as 0 does.
      if (type >> value && value != 0) names.push_back(name);
    }
  }
  closedir(dir);
  // Sorted before the folder is put in front: port_order takes the first digit it meets, which
  // could be one in records.dev.
  std::sort(names.begin(), names.end(), port_order);
  for (std::string& name : names) name = records.dev + "/" + name;
  return names;
}

std::string missing_device_advice(const std::string& path, const SystemRecords& records) {
  // Only a bare name such as ttyS0 gets a suggestion, and only if a node of that name exists.
  if (!path.empty() && path.find('/') == std::string::npos) {
    const std::string there = records.dev + "/" + path;
    struct stat node {};
    if (stat(there.c_str(), &node) == 0) return "; did you mean " + there + "?";
  }
  const std::vector<std::string> ports = serial_ports(records);
  if (ports.empty()) return "; sysfs lists no serial port on this machine";
  std::string text = "; the serial ports here: ";
  for (size_t i = 0; i < ports.size(); ++i) text += (i ? ", " : "") + ports[i];
  return text;
}

std::string denied_device_advice(const struct stat& node, const std::string& user) {
  const std::string group = group_name(node.st_gid);
  std::string text =
      " (" + mode_text(node.st_mode) + " " + owner_name(node.st_uid) + ":" + group + ")";
  // The group must have both read and write permission, or joining it would not open the port:
  // 0640 gets no such advice.
  if (group == kSerialGroup && (node.st_mode & S_IRGRP) && (node.st_mode & S_IWGRP)) {
    text += "; 'sudo adduser " + user + " " + kSerialGroup +
            "' lets you open it, from your next login on";
  }
  return text;
}

std::string user_name() {
  // The effective user is the one whose rights count when a device is opened; an empty USER is
  // treated as unset.
  if (const passwd* p = getpwuid(geteuid())) return p->pw_name;
  const char* user = std::getenv("USER");
  return user && *user ? user : "USER";
}

}  // namespace zed::posix
