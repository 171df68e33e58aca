// A preloaded library (LD_PRELOAD) of the Wine tests: modem-control lines for the one
// pseudo-terminal that plays a COM port, which has none of its own. Wine's serial driver asks
// the C library's ioctl for them; here TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC on that
// terminal (ZED_MODEM_TTY names its slave) answer from a state the test sets and keep DTR and
// RTS, and every change of DTR or RTS goes into a log with its time. Everything else, and
// every other descriptor, goes to the real ioctl.
//
//   ZED_MODEM_TTY=/dev/pts/7       the slave the COM port is linked to
//   ZED_MODEM_STATE=state.txt      words: DCD CTS DSR RI for the inputs, DTR RTS as found
//   ZED_MODEM_LOG=lines.log        lines "<CLOCK_MONOTONIC ns> DTR 0" appended
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
bool g_started = false;
dev_t g_device = 0;
int g_outputs = 0;  // TIOCM_DTR and TIOCM_RTS as set

int bits_of(const char* words) {
  struct Name {
    const char* word;
    int bit;
  };
  static const Name kNames[] = {{"DCD", TIOCM_CAR}, {"CTS", TIOCM_CTS}, {"DSR", TIOCM_DSR},
                                {"RI", TIOCM_RNG},  {"DTR", TIOCM_DTR}, {"RTS", TIOCM_RTS}};
  int bits = 0;
  char copy[256];
  std::snprintf(copy, sizeof copy, "%s", words);
  for (char* save = nullptr; char* word = strtok_r(save ? nullptr : copy, " \t\r\n", &save);) {
    for (const Name& name : kNames) {
      if (std::strcmp(word, name.word) == 0) bits |= name.bit;
    }
  }
  return bits;
}

// The state the test has set now: read at every question, so a test may change it mid-run.
int state() {
  const char* path = std::getenv("ZED_MODEM_STATE");
  if (!path) return 0;
  char text[256] = {0};
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n < 0) return 0;
  return bits_of(text);
}

bool is_modem(int fd) {
  if (!g_started) {
    const char* tty = std::getenv("ZED_MODEM_TTY");
    struct stat named {};
    if (!tty || stat(tty, &named) != 0) return false;
    g_device = named.st_rdev;
    g_outputs = state() & (TIOCM_DTR | TIOCM_RTS);
    g_started = true;
  }
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == g_device;
}

void log_changes(int before, int after) {
  const char* path = std::getenv("ZED_MODEM_LOG");
  if (!path) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const struct {
    int bit;
    const char* name;
  } lines[] = {{TIOCM_DTR, "DTR"}, {TIOCM_RTS, "RTS"}};
  for (const auto& line : lines) {
    if (!((before ^ after) & line.bit)) continue;
    char text[64];
    int len =
        std::snprintf(text, sizeof text, "%lld %s %d\n", ns, line.name, (after & line.bit) ? 1 : 0);
    if (write(fd, text, static_cast<size_t>(len)) < 0) break;
  }
  close(fd);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  using Ioctl = int (*)(int, unsigned long, void*);
  static Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));

  if (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC) {
    std::lock_guard<std::mutex> held(g_lock);
    if (is_modem(fd)) {
      int* bits = static_cast<int*>(argument);
      const int outputs = TIOCM_DTR | TIOCM_RTS;
      const int before = g_outputs;
      if (request == TIOCMGET) {
        *bits = (state() & ~outputs) | g_outputs;
        return 0;
      }
      if (request == TIOCMSET) g_outputs = *bits & outputs;
      if (request == TIOCMBIS) g_outputs |= *bits & outputs;
      if (request == TIOCMBIC) g_outputs &= ~(*bits & outputs);
      log_changes(before, g_outputs);
      return 0;
    }
  }
  return real(fd, request, argument);
}
