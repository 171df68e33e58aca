// RAISE.COM: raises DTR, RTS and OUT2 on COM1 and leaves them up, as the program that placed a
// call would; waits (three seconds at most) until the peer's DSR shows the line is connected.
#include "tool.h"

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  port_write(kCom1.base + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  uint32_t start = bios_ticks();
  while ((port_read(kCom1.base + MSR) & MSR_DSR) == 0 && bios_ticks() - start < 55) idle();
  // A little longer, so the peer has its timeline running before ZED starts.
  wait_ticks(4);
  exit_program(0);
}
