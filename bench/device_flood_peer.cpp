// The far side of a pseudo-terminal for whole-process timings of `zed --device`: prints the
// device's path, then floods it without pause (or, with --quiet, only reads what comes) until
// it is ended. README's Figures tell how it is used.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool quiet = argc > 1 && std::strcmp(argv[1], "--quiet") == 0;
  int master = -1;
  int slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  std::printf("%s\n", name);
  std::fflush(stdout);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char flood[4096];
  std::memset(flood, 'R', sizeof flood);
  char sink[4096];
  for (;;) {
    pollfd p{master, static_cast<short>(POLLIN | (quiet ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, -1) < 0) continue;
    if (p.revents & POLLIN) {
      ssize_t ignored = read(master, sink, sizeof sink);
      (void)ignored;
    }
    if (p.revents & POLLOUT) {
      ssize_t ignored = write(master, flood, sizeof flood);
      (void)ignored;
    }
  }
}
