#include "platform/posix/tty_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/posix/random_name.h"
#include "platform/host/posix/way_out.h"
#include "platform/posix/proc_sight.h"

namespace zed::posix {

namespace {
constexpr const char* kDevPrefix = "/dev/";
constexpr int kAttempts = 3;       // a stale lock removed, then a race lost, then give up
constexpr int kNameAttempts = 16;  // temporary names tried before the directory counts as bad
constexpr mode_t kLockMode = 0644;
constexpr size_t kBinaryPidSize = 4;
constexpr long kPidMaxLimit = 4194304;  // Linux's own ceiling on pid_max
constexpr size_t kLockHead = 64;        // where a lock file's process id must end
constexpr const char* kTempPrefix = "LTMP.";

// The lock this process holds, for an ending signal: plain data.
char g_held_path[PATH_MAX];
volatile sig_atomic_t g_held = 0;

void remove_lock_on_signal() {
  if (!g_held) return;
  g_held = 0;
  unlink(g_held_path);
}

long pid_max() {
  static long cached = 0;
  if (cached) return cached;
  cached = kPidMaxLimit;
  int fd = ::open("/proc/sys/kernel/pid_max", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[32] = {};
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long value = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (value > 0) cached = value;
  }
  return cached;
}

struct Found {
  enum Kind { kMissing, kStale, kAlive, kUnseen, kNotAFile, kUnreadable } kind;
  pid_t pid = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  uid_t owner = 0;
};

// The process id in a lock file's bytes; 0 when there is none that a process could have.
pid_t pid_in(const char* bytes, size_t size, off_t file_size) {
  // Four bytes are the binary form only where they read as a process id: "468\n", the text
  // of a three-digit id, would be far beyond any pid_max as a binary one.
  if (file_size == static_cast<off_t>(kBinaryPidSize) && size == kBinaryPidSize) {
    int32_t binary;
    std::memcpy(&binary, bytes, sizeof binary);
    if (binary > 0 && binary <= pid_max()) return static_cast<pid_t>(binary);
  }
  long pid = 0;
  size_t i = 0;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
  if (i == size || bytes[i] < '0' || bytes[i] > '9') return 0;
  for (; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    pid = pid * 10 + (bytes[i] - '0');
    if (pid > kPidMaxLimit) return 0;
  }
  // The id stands at the start; a number that runs on past the head names no process.
  // One byte more than the head is read, so a number that ends right there is told apart.
  if (i > kLockHead) return 0;
  return pid > 0 && pid <= pid_max() ? static_cast<pid_t>(pid) : 0;
}

// What the lock's name holds, looked at without following a link and without waiting on a
// FIFO; nothing but a regular file is ever opened.
Found examine(const std::string& path, const SystemRecords& records) {
  Found found{Found::kUnreadable};
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    // Nothing there, or a directory we may not even look into: no lock that we can see.
    found.kind = Found::kMissing;
    return found;
  }
  if (!S_ISREG(named.st_mode)) {
    found.kind = Found::kNotAFile;
    return found;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    found.kind = errno == ENOENT  ? Found::kMissing
                 : errno == ELOOP ? Found::kNotAFile
                                  : Found::kUnreadable;
    return found;
  }
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != named.st_ino ||
      opened.st_dev != named.st_dev) {
    ::close(fd);
    found.kind = Found::kNotAFile;  // swapped under us: judge nothing
    return found;
  }
  char bytes[kLockHead + 1];
  ssize_t n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  if (n < 0) return found;
  found.dev = opened.st_dev;
  found.ino = opened.st_ino;
  found.owner = opened.st_uid;
  found.pid = pid_in(bytes, static_cast<size_t>(n), opened.st_size);
  // EPERM: the process exists but belongs to someone else.
  const bool unfound = found.pid != 0 && ::kill(found.pid, 0) != 0 && errno == ESRCH;
  if (unfound && !in_initial_pid_namespace(records.proc)) {
    found.kind = Found::kUnseen;
    return found;
  }
  found.kind = found.pid == 0 || unfound ? Found::kStale : Found::kAlive;
  return found;
}

// Removes a lock file, only if its name still holds the very file that was judged. False with
// errno when the file is there but may not be removed (another user's, in a sticky folder).
bool remove_judged(const std::string& path, const Found& found) {
  struct stat now {};
  if (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return true;
  if (now.st_dev != found.dev || now.st_ino != found.ino) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* result = nullptr;
  char buffer[1024];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &result) == 0 && result)
    return result->pw_name;
  return "user " + std::to_string(uid);
}

// Writes our id into a new file of our own under a name nobody can have planted, then links
// it to the lock's name (which fails on anything already there, a link included), so that
// nobody ever sees a lock file without an id in it. -1 with errno on failure.
int publish(const std::string& directory, const std::string& lock_path) {
  std::string temp;
  int fd = -1;
  for (int i = 0; i < kNameAttempts && fd < 0; ++i) {
    // The pid in the name tells a later run whose it is, should this one be killed before it
    // removes it.
    temp = directory + "/" + kTempPrefix + std::to_string(::getpid()) + "." +
           host::posix::random_hex();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockMode);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  fchmod(fd, kLockMode);  // whatever the umask
  char line[16];
  int length = std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(::getpid()));
  const ssize_t n = ::write(fd, line, static_cast<size_t>(length));
  // EFBIG past a file size limit (ulimit -f), ENOSPC on a full disk: the lock cannot be had.
  const int write_error = n < 0 ? errno : EIO;
  const bool written = n == length;
  ::close(fd);
  int result = written ? ::link(temp.c_str(), lock_path.c_str()) : -1;
  int saved = written ? errno : write_error;
  ::unlink(temp.c_str());
  errno = saved;
  return result;
}

LockResult busy(LockResult result, const Found& found) {
  result.kind = LockResult::kBusy;
  result.holder = found.kind == Found::kAlive ? found.pid : 0;
  if (found.kind == Found::kNotAFile) result.why = "is not a regular file";
  if (found.kind == Found::kUnreadable) result.why = "cannot be read";
  if (found.kind == Found::kUnseen) {
    result.unseen_holder = found.pid;
    result.why = "names process " + std::to_string(found.pid) +
                 ", which zed cannot see from the pid namespace it runs in (a container's?): it "
                 "may be alive";
  }
  return result;
}

// The process id a temporary name of ours shows ("LTMP.4242.9f3c..."), 0 for any other name.
pid_t temp_owner(const char* name) {
  const size_t prefix = std::strlen(kTempPrefix);
  if (std::strncmp(name, kTempPrefix, prefix) != 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(name + prefix, &end, 10);
  if (end == name + prefix || *end != '.' || pid <= 0 || pid > kPidMaxLimit) return 0;
  return static_cast<pid_t>(pid);
}

// Removes the temporary files of runs that were killed between making one and linking it:
// regular files only, and only where a process that kill() does not find is surely gone.
void remove_dead_temporaries(const std::string& directory, const SystemRecords& records) {
  if (!in_initial_pid_namespace(records.proc)) return;
  DIR* folder = opendir(directory.c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    const pid_t owner = temp_owner(entry->d_name);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    unlinkat(dirfd(folder), entry->d_name, 0);
  }
  closedir(folder);
}

std::string& configured_lock_directory() {
  static std::string directory = kLockDirectory;
  return directory;
}
}  // namespace

const std::string& lock_directory() {
  return configured_lock_directory();
}

void set_lock_directory(const std::string& directory) {
  configured_lock_directory() = directory;
}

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

LockResult take_lock(const std::string& directory, const std::string& device_path,
                     const SystemRecords& records) {
  LockResult result{LockResult::kNoLockDir, 0, directory + "/" + lock_file_name(device_path), ""};
  remove_dead_temporaries(directory, records);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (publish(directory, result.path) == 0) {
      result.kind = LockResult::kTaken;
      host::posix::SignalsHeld held;
      if (result.path.size() < sizeof g_held_path) {
        std::memcpy(g_held_path, result.path.c_str(), result.path.size() + 1);
        g_held = 1;
        host::posix::way_out_add(remove_lock_on_signal);
      }
      return result;
    }
    const int error = errno;
    const Found found = examine(result.path, records);
    if (found.kind == Found::kAlive || found.kind == Found::kNotAFile ||
        found.kind == Found::kUnreadable || found.kind == Found::kUnseen) {
      return busy(result, found);
    }
    if (error != EEXIST) {
      // Nobody live holds it and we cannot write here: go on without a lock file.
      result.kind = LockResult::kNoLockDir;
      result.why = std::strerror(error);
      return result;
    }
    // Stale (its process is gone) or garbled: take it over. Missing: gone meanwhile.
    if (found.kind != Found::kStale) continue;
    if (!remove_judged(result.path, found)) {
      if (errno != EPERM && errno != EACCES) continue;
      result.kind = LockResult::kBusy;
      result.why = "is stale, but zed may not remove it: it belongs to " + user_name(found.owner);
      return result;
    }
    result.dead_holder = found.pid;
  }
  result.kind = LockResult::kBusy;
  result.why = "kept changing while zed tried to take it";
  return result;
}

void release_lock(const std::string& path) {
  host::posix::SignalsHeld held;
  const Found found = examine(path, SystemRecords());
  if (found.kind == Found::kAlive && found.pid == ::getpid()) remove_judged(path, found);
  if (g_held && path == g_held_path) {
    g_held = 0;
    host::posix::way_out_remove(remove_lock_on_signal);
  }
}

}  // namespace zed::posix
