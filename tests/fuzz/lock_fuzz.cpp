// The lock-file reader on anything planted in the lock directory: any content in a regular
// file (binary and ASCII process ids, garbage), and every other kind of file (directory,
// symlink to a file elsewhere or to nothing, FIFO, socket). Taking the lock must end; a file
// that is not a regular one is never read, written or removed and the device counts as busy;
// a live holder's file is never touched; anything else is taken over with this process's id,
// and released again. Judged as from a pid namespace other than the machine's first (a
// container's, through a /proc of the target's own), a process id that names no process seen
// may be a live one out of sight: that lock is busy and untouched too.
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/tty_lock.h"

namespace {

using zed::posix::LockResult;

constexpr size_t kHead = 64;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

enum Planted : uint8_t {
  kNothing,
  kRegular,
  kDirectory,
  kLinkToFile,
  kDanglingLink,
  kFifo,
  kSocket,
  kLinkToFifo,
  kKinds
};

// The test's own lock directory and, beside it, a file a planted link points at.
struct Place {
  std::string root;
  std::string dir;
  std::string victim;
  std::string fifo;
  std::string foreign_proc;  // a /proc whose self/ns/pid is not the initial namespace
  Place() {
    // In the run's scratch folder when run_target names one (a crash leaves nothing in /tmp).
    const char* scratch = std::getenv("ZED_FUZZ_SCRATCH");
    std::string templ = std::string(scratch && *scratch ? scratch : "/tmp") + "/lock-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) fail("no scratch directory");
    root = templ;
    dir = root + "/lock";
    victim = root + "/victim";
    fifo = root + "/fifo";
    foreign_proc = root + "/proc";
    mkdir(foreign_proc.c_str(), 0755);
    mkdir((foreign_proc + "/self").c_str(), 0755);
    mkdir((foreign_proc + "/self/ns").c_str(), 0755);
    if (symlink("pid:[4026532999]", (foreign_proc + "/self/ns/pid").c_str()) != 0)
      fail("no foreign pid namespace");
  }
  ~Place() { std::system(("rm -rf '" + root + "'").c_str()); }
};

Place& place() {
  static Place p;
  return p;
}

std::string read_all(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "<none>";
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

void write_file(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) fail("cannot plant a file");
  if (!content.empty() && write(fd, content.data(), content.size()) < 0) fail("cannot plant");
  close(fd);
}

bool names_a_process(long pid);

// The process id a regular lock file names: a file of exactly four bytes holds it in binary
// where those bytes name a process (else they are text, "468\n"), any other in ASCII; 0 when
// it names none.
long holder(const std::string& content) {
  if (content.size() == 4) {
    int32_t pid;
    std::memcpy(&pid, content.data(), 4);
    if (names_a_process(pid)) return pid;
  }
  // The ASCII form: the number right-aligned in blanks ("%10d\n"); a sign or any other
  // character before the digits makes it no number at all.
  size_t i = 0;
  while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
  long pid = 0;
  bool digits = false;
  for (; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) {
    digits = true;
    if (pid < 100000000) pid = pid * 10 + (content[i] - '0');
  }
  // The id stands near the start (ten digits and a line end); a number that runs on past the
  // first 64 bytes names no process.
  if (i > kHead) return 0;
  return digits ? pid : 0;
}

long pid_max() {
  long max = 4194304;
  if (std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
    if (std::fscanf(f, "%ld", &max) != 1) max = 4194304;
    std::fclose(f);
  }
  return max;
}

bool names_a_process(long pid) {
  static const long kMax = pid_max();
  return pid > 0 && pid <= kMax;
}

bool alive(long pid) {
  if (!names_a_process(pid)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return -1;
  Place& p = place();
  const auto planted = static_cast<Planted>(data[0] % kKinds);
  const bool foreign = (data[0] / kKinds) % 2 == 1;
  const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string lock = p.dir + "/" + zed::posix::lock_file_name("/dev/ttyFUZZ");
  // What the last run left: the lock's name (a file or a folder), the victim, the FIFO.
  if (unlink(lock.c_str()) != 0) rmdir(lock.c_str());
  unlink(p.victim.c_str());
  unlink(p.fifo.c_str());
  mkdir(p.dir.c_str(), 0755);

  write_file(p.victim, content);
  mkfifo(p.fifo.c_str(), 0644);
  int sock = -1;
  switch (planted) {
    case kNothing:
      break;
    case kRegular:
      write_file(lock, content);
      break;
    case kDirectory:
      mkdir(lock.c_str(), 0755);
      break;
    case kLinkToFile:
      if (symlink(p.victim.c_str(), lock.c_str()) != 0) fail("cannot plant a link");
      break;
    case kDanglingLink:
      if (symlink((p.root + "/nowhere").c_str(), lock.c_str()) != 0) fail("cannot plant a link");
      break;
    case kFifo:
      mkfifo(lock.c_str(), 0644);
      break;
    case kSocket: {
      sock = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", lock.c_str());
      if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("no socket");
      break;
    }
    case kLinkToFifo:
      if (symlink(p.fifo.c_str(), lock.c_str()) != 0) fail("cannot plant a link");
      break;
    default:
      break;
  }
  struct stat before {};
  const bool existed = lstat(lock.c_str(), &before) == 0;

  zed::posix::SystemRecords records;
  if (foreign) records.proc = p.foreign_proc;
  LockResult result = zed::posix::take_lock(p.dir, "/dev/ttyFUZZ", records);

  if (read_all(p.victim) != content) fail("a file a link points at was changed");
  struct stat after {};
  const bool exists = lstat(lock.c_str(), &after) == 0;
  if (existed && !S_ISREG(before.st_mode)) {
    if (result.kind != LockResult::kBusy) fail("a lock that is no regular file was not busy");
    if (!exists || after.st_ino != before.st_ino ||
        (after.st_mode & S_IFMT) != (before.st_mode & S_IFMT))
      fail("a lock that is no regular file was touched");
  } else if (existed && (alive(holder(content)) || (foreign && names_a_process(holder(content))))) {
    if (result.kind != LockResult::kBusy) fail("a live or unseen holder's lock was taken");
    if (!exists || after.st_ino != before.st_ino || read_all(lock) != content)
      fail("a live or unseen holder's lock was touched");
  } else {
    if (result.kind != LockResult::kTaken) fail("a free or stale lock was not taken");
    if (!exists || !S_ISREG(after.st_mode)) fail("the lock taken is no regular file");
    if (holder(read_all(lock)) != getpid()) fail("the lock taken does not hold this process's id");
    zed::posix::release_lock(result.path);
    if (lstat(lock.c_str(), &after) == 0) fail("the lock was not released");
  }
  if (sock >= 0) close(sock);
  return 0;
}
