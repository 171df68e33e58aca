#include "platform/posix/holder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/proc_sight.h"

namespace zed::posix {

namespace {
constexpr char kHiddenMark = 'h';  // the child's words: a process it could not look at
constexpr char kDoneMark = 'd';    // it looked at every process
constexpr size_t kNamedHolders = 1;
constexpr long kNanosPerMs = 1000000;

bool all_digits(const char* name) {
  if (!*name) return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

host::Nanos monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<host::Nanos>(ts.tv_sec) * host::kSecond + static_cast<host::Nanos>(ts.tv_nsec);
}

void say(int fd, const std::string& words) {
  size_t sent = 0;
  while (sent < words.size()) {
    const ssize_t n = ::write(fd, words.data() + sent, words.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);
    sent += static_cast<size_t>(n);
  }
}

// Whether descriptor link `entry` leads to the device.
bool leads_to(const std::string& entry, dev_t rdev, const std::vector<std::string>& names) {
  char target[PATH_MAX];
  const ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string text(target, static_cast<size_t>(n));
  // "socket:[...]", "pipe:[...]", "anon_inode:...": no node at all.
  if (text[0] != '/') return false;
  for (const std::string& name : names) {
    if (text == name) return true;
  }
  struct statx found {};
  if (statx(AT_FDCWD, entry.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE, &found) != 0) return false;
  return S_ISCHR(found.stx_mode) && makedev(found.stx_rdev_major, found.stx_rdev_minor) == rdev;
}

// The child's work: one line per holder's pid, a mark for each process out of sight, the
// done mark at the end.
[[noreturn]] void scan(int out, pid_t zed, dev_t rdev, const std::vector<std::string>& names,
                       const SystemRecords& records, const ScanHooks& hooks) {
  DIR* processes = opendir(records.proc.c_str());
  if (!processes) _exit(1);
  const pid_t self = getpid();
  while (const dirent* process = readdir(processes)) {
    if (!all_digits(process->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(process->d_name, nullptr, 10));
    if (pid == zed || pid == self) continue;
    const std::string fds = records.proc + "/" + process->d_name + "/fd";
    DIR* open_files = opendir(fds.c_str());
    if (!open_files) {
      // Gone meanwhile is fine; not allowed to look is not.
      if (errno != ENOENT && errno != ESRCH) say(out, std::string(1, kHiddenMark) + "\n");
      continue;
    }
    while (const dirent* fd = readdir(open_files)) {
      if (!all_digits(fd->d_name)) continue;
      const std::string entry = fds + "/" + fd->d_name;
      if (hooks.at_entry) hooks.at_entry(entry);
      if (leads_to(entry, rdev, names)) {
        say(out, std::to_string(pid) + "\n");
        break;
      }
    }
    closedir(open_files);
  }
  closedir(processes);
  say(out, std::string(1, kDoneMark) + "\n");
  _exit(0);
}

bool ends_with_done(const std::string& words) {
  const std::string mark = std::string(1, kDoneMark) + "\n";
  return words == mark ||
         (words.size() > mark.size() &&
          words.compare(words.size() - mark.size() - 1, std::string::npos, "\n" + mark) == 0);
}

// Reads the child's words until its done mark, its end, or `deadline`.
HolderScan::Kind hear(int in, host::Nanos deadline, std::string& words) {
  for (;;) {
    if (ends_with_done(words)) return HolderScan::kDone;
    const host::Nanos now = monotonic_now();
    if (now >= deadline) return HolderScan::kTimedOut;
    pollfd ready{in, POLLIN, 0};
    const int ms = static_cast<int>((deadline - now + kNanosPerMs - 1) / kNanosPerMs);
    const int n = poll(&ready, 1, ms);
    if (n <= 0) continue;  // a signal that did not end zed, or the time is up
    char buffer[256];
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return HolderScan::kFailed;
    words.append(buffer, static_cast<size_t>(got));
  }
}

std::string duration_text(host::Nanos limit) {
  if (limit % host::kSecond == 0) return std::to_string(limit / host::kSecond) + " s";
  return std::to_string(limit / kNanosPerMs) + " ms";
}
}  // namespace

HolderScan find_holders(dev_t rdev, const std::vector<std::string>& names,
                        const SystemRecords& records, const ScanHooks& hooks) {
  HolderScan result{HolderScan::kFailed, {}};
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  const pid_t zed = getpid();
  // The child starts with every signal held and no handler of zed's: an ending signal meant
  // for zed (the terminal's, sent to the group) must not run zed's way out in it.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s = 1; s < NSIG; ++s) sigaction(s, &plain, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != zed) _exit(1);
    ::close(pipe_fds[0]);
    scan(pipe_fds[1], zed, rdev, names, records, hooks);
  }
  // From here on every signal comes in as before the scan.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  std::string words;
  result.kind = hear(pipe_fds[0], monotonic_now() + hooks.limit, words);
  ::close(pipe_fds[0]);
  if (result.kind != HolderScan::kDone) kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  bool hidden = proc_hides_processes(records.proc);
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find('\n', at);
    if (end == std::string::npos) break;  // a line cut off by the time limit
    const std::string line = words.substr(at, end - at);
    at = end + 1;
    if (line.size() == 1 && line[0] == kHiddenMark) hidden = true;
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    const auto pid = static_cast<pid_t>(std::strtol(line.c_str(), nullptr, 10));
    result.holders.push_back({pid, process_name(pid, records.proc)});
  }
  if (result.kind == HolderScan::kDone && hidden) result.kind = HolderScan::kHidden;
  return result;
}

std::string holders_text(const std::vector<Holder>& holders) {
  std::string text;
  for (size_t i = 0; i < holders.size() && i < kNamedHolders; ++i) {
    text += "process " + std::to_string(holders[i].pid);
    if (!holders[i].name.empty()) text += " (" + holders[i].name + ")";
  }
  if (holders.size() > kNamedHolders) {
    text += " and " + std::to_string(holders.size() - kNamedHolders) + " more";
  }
  return text;
}

std::string scan_gap(const HolderScan& scan, const SystemRecords& records, const ScanHooks& hooks) {
  switch (scan.kind) {
    case HolderScan::kDone:
      return "";
    case HolderScan::kHidden:
      return proc_hides_processes(records.proc)
                 ? records.proc + " is mounted with hidepid, so zed cannot see who has it open"
                 : "zed may not look at every process's open files in " + records.proc;
    case HolderScan::kTimedOut:
      return "zed could not look through " + records.proc + "/*/fd within " +
             duration_text(hooks.limit) + " (a mount that does not answer?)";
    case HolderScan::kFailed:
      break;
  }
  return "zed cannot look through " + records.proc + "/*/fd";
}

}  // namespace zed::posix
