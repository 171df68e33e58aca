// Loaded into QEMU with LD_PRELOAD: gives the pseudo-terminal that stands for the guest's
// ttyS1 the modem-control lines a pseudo-terminal lacks. QEMU's serial backend reads DCD, DSR,
// CTS and RI with TIOCMGET and sets DTR and RTS with TIOCMSET; on that one device (the path in
// $ZED_VM_LINE) these read and write two 32-bit words of a shared file ($ZED_VM_LINES) instead:
// the first the modem's lines, which the test's modem sets, the second DTR and RTS as the
// guest's UART drives them. Its tcsetattr leaves output processing off, so that the modem gets
// every byte as the guest sent it (QEMU asks for OPOST, which would turn LF into CR LF).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SharedLines {
  volatile uint32_t modem;     // TIOCM_CAR, TIOCM_DSR, TIOCM_CTS, TIOCM_RNG
  volatile uint32_t computer;  // TIOCM_DTR, TIOCM_RTS
};

constexpr uint32_t kComputerLines = TIOCM_DTR | TIOCM_RTS;

SharedLines* shared_lines() {
  static SharedLines* lines = [] {
    const char* path = getenv("ZED_VM_LINES");
    if (!path) return static_cast<SharedLines*>(nullptr);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return static_cast<SharedLines*>(nullptr);
    void* map = mmap(nullptr, sizeof(SharedLines), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return map == MAP_FAILED ? nullptr : static_cast<SharedLines*>(map);
  }();
  return lines;
}

bool is_the_line(int fd) {
  const char* path = getenv("ZED_VM_LINE");
  struct stat opened;
  struct stat named;
  return path && fstat(fd, &opened) == 0 && stat(path, &named) == 0 && S_ISCHR(opened.st_mode) &&
         opened.st_rdev == named.st_rdev;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  using Ioctl = int (*)(int, unsigned long, ...);
  static const Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  const bool modem_request =
      request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  SharedLines* lines = modem_request ? shared_lines() : nullptr;
  if (!lines || !is_the_line(fd)) return real(fd, request, arg);
  int* bits = static_cast<int*>(arg);
  const uint32_t given = static_cast<uint32_t>(*bits) & kComputerLines;
  switch (request) {
    case TIOCMGET:
      *bits = static_cast<int>(lines->modem | lines->computer);
      break;
    case TIOCMSET:
      lines->computer = given;
      break;
    case TIOCMBIS:
      lines->computer = lines->computer | given;
      break;
    default:
      lines->computer = lines->computer & ~given;
      break;
  }
  return 0;
}

extern "C" int tcsetattr(int fd, int when, const struct termios* settings) noexcept {
  using Tcsetattr = int (*)(int, int, const struct termios*);
  static const Tcsetattr real = reinterpret_cast<Tcsetattr>(dlsym(RTLD_NEXT, "tcsetattr"));
  if (!settings || !is_the_line(fd)) return real(fd, when, settings);
  struct termios raw = *settings;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  return real(fd, when, &raw);
}
