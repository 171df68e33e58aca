#include "platform/posix/proc_sight.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/printable.h"

namespace zed::posix {

namespace {
constexpr size_t kCommSize = 64;  // TASK_COMM_LEN is 16; room for a longer one to come
constexpr const char* kHidePid = "hidepid=";

// A mount option list ("rw,nosuid,hidepid=invisible") hides processes.
bool hiding(const std::string& options) {
  std::istringstream list(options);
  std::string option;
  while (std::getline(list, option, ',')) {
    if (option.rfind(kHidePid, 0) != 0) continue;
    const std::string value = option.substr(std::strlen(kHidePid));
    return value != "0" && value != "off";
  }
  return false;
}
}  // namespace

bool in_initial_pid_namespace(const std::string& proc) {
  char target[64];
  const ssize_t n = readlink((proc + "/self/ns/pid").c_str(), target, sizeof target - 1);
  return n > 0 && std::string(target, static_cast<size_t>(n)) == kInitialPidNamespace;
}

bool proc_hides_processes(const std::string& proc) {
  // mountinfo: ID PARENT MAJ:MIN ROOT MOUNT-POINT OPTIONS [TAGS...] - TYPE SOURCE SUPER-OPTIONS
  std::ifstream mounts(proc + "/self/mountinfo");
  std::string line;
  bool hides = false;  // the last mount on `proc` is the one seen
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    if (!(fields >> id >> parent >> numbers >> root >> point) || point != proc) continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type, source, options;
    if (fields >> type >> source >> options) hides = type == "proc" && hiding(options);
  }
  return hides;
}

std::string process_name(pid_t pid, const std::string& proc) {
  const std::string path = proc + "/" + std::to_string(pid) + "/comm";
  // Never waits: what stands there in a tree that is not the kernel's may be a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  char text[kCommSize];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text, sizeof text);
  ::close(fd);
  if (n <= 0) return "";
  size_t length = static_cast<size_t>(n);
  if (text[length - 1] == '\n') --length;
  return host::printable(std::string(text, length));
}

}  // namespace zed::posix
