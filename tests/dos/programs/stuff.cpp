// STUFF.COM C|K: leaves one key in the BIOS keyboard buffer for the program after it: C a Ctrl-C,
// anything else the letter k.
#include "tool.h"

namespace {
// Scan code and character, as the BIOS keeps them.
constexpr uint16_t kKeyK = 0x256B;
constexpr uint16_t kKeyCtrlC = 0x2E03;
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t key = tail_word(0)[0] == 'C' ? kKeyCtrlC : kKeyK;
  uint16_t ax = 0x0500;  // store a key in the buffer
  asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "cc", "memory");
  exit_program(0);
}
