// MARKER.COM [2]: a pattern of line states on COM1 (or COM2): RTS alone, DTR alone, neither, two
// ticks apart, so the test peer can tell where the program under test starts from what DOSBox
// sends while it boots.
#include "tool.h"

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t word = 0;
  const uint16_t mcr = port_word(word).base + MCR;
  port_write(mcr, MCR_RTS);
  wait_ticks(2);
  port_write(mcr, MCR_DTR);
  wait_ticks(2);
  port_write(mcr, 0);
  wait_ticks(2);
  exit_program(0);
}
