// MARKER.COM: a pattern of line states on COM1 (RTS alone, DTR alone, neither), two ticks
// apart, so the test peer can tell where the program under test starts from what DOSBox sends
// while it boots.
#include "tool.h"

extern "C" [[noreturn]] void zed_dos_start() {
  using namespace tool;
  port_write(MCR, MCR_RTS);
  wait_ticks(2);
  port_write(MCR, MCR_DTR);
  wait_ticks(2);
  port_write(MCR, 0);
  wait_ticks(2);
  exit_program(0);
}
