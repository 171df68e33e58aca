// STUFF.COM C|K: leaves one key in the BIOS keyboard buffer for the program after it: C a Ctrl-C,
// anything else the letter k.
#include "tool.h"

extern "C" [[noreturn]] void zed_dos_start() {
  using namespace tool;
  uint16_t key = 0x256B;  // k
  char which = tail_word(0)[0];
  if (which == 'C') key = 0x2E03;
  uint16_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "cc", "memory");
  exit_program(0);
}
