#include "platform/device/tty_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zed::posix {

namespace {
constexpr const char* kDevPrefix = "/dev/";
constexpr int kAttempts = 3;  // a stale lock removed, then a race lost, then give up

std::string read_small_file(const std::string& path, bool& readable) {
  readable = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[64];
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n < 0) return {};
  readable = true;
  return std::string(buffer, static_cast<size_t>(n));
}

// The process id a lock file names, 0 when it names none (missing, empty, garbled).
pid_t holder_of(const std::string& path) {
  bool readable;
  std::string text = read_small_file(path, readable);
  if (!readable) return 0;
  char* end = nullptr;
  long pid = std::strtol(text.c_str(), &end, 10);
  return pid > 0 && end != text.c_str() ? static_cast<pid_t>(pid) : 0;
}

bool process_alive(pid_t pid) {
  if (pid <= 0) return false;
  // EPERM: it exists but belongs to someone else.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::string pid_line(pid_t pid) {
  char line[16];
  std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(pid));
  return line;
}

// Writes our id into a file of our own, then links it to the lock's name, so that nobody ever
// sees a lock file without an id in it. -1 with errno when the directory cannot be written.
int publish(const std::string& directory, const std::string& lock_path) {
  std::string temp = directory + "/LTMP." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  std::string line = pid_line(::getpid());
  bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  int result = written ? ::link(temp.c_str(), lock_path.c_str()) : -1;
  int saved = written ? errno : EIO;
  ::unlink(temp.c_str());
  errno = saved;
  return result;
}
}  // namespace

std::string lock_file_name(const std::string& device_path) {
  std::string name = device_path;
  if (name.rfind(kDevPrefix, 0) == 0) {
    name = name.substr(std::string(kDevPrefix).size());
  } else {
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

LockResult take_lock(const std::string& directory, const std::string& device_path) {
  LockResult result{LockResult::kNoLockDir, 0, directory + "/" + lock_file_name(device_path)};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (publish(directory, result.path) == 0) {
      result.kind = LockResult::kTaken;
      return result;
    }
    const bool unwritable = errno != EEXIST;
    pid_t holder = holder_of(result.path);
    if (holder != 0 && process_alive(holder)) {
      result.kind = LockResult::kBusy;
      result.holder = holder;
      return result;
    }
    if (unwritable) {
      // Nobody live holds it and we cannot write here: go on without a lock file.
      result.kind = LockResult::kNoLockDir;
      return result;
    }
    // Stale (its process is gone) or garbled: take it over.
    ::unlink(result.path.c_str());
  }
  result.kind = LockResult::kBusy;
  return result;
}

void release_lock(const std::string& path) {
  if (holder_of(path) == ::getpid()) ::unlink(path.c_str());
}

}  // namespace zed::posix
