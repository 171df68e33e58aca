// BREAK.COM: stays resident and, one second later, calls interrupt 0x1B as the BIOS does for
// Ctrl-Break, so a test can press Ctrl-Break while the program after it waits at its prompt.
// Only the vector is used: the word a BIOS also leaves in the buffer (code 0, scan code 0) is
// one DOSBox's keyboard function 5 will not take, and the program must see the key without it.
#include "tool.h"

asm(R"(
    .pushsection .text
    .code16
zed_break_tick:
    cmpw $0, %cs:zed_break_countdown
    je 1f
    decw %cs:zed_break_countdown
    jnz 1f
    int $0x1b
1:  ljmpw *%cs:zed_break_chain
    .code16gcc
    .popsection
)");

extern "C" {
void zed_break_tick();
__attribute__((used)) uint16_t zed_break_countdown;
__attribute__((used)) uint16_t zed_break_chain[2];  // the previous tick handler: offset, segment
extern char zed_bss_end[];
}

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  constexpr uint8_t kUserTick = 0x1C;
  get_vector(kUserTick, zed_break_chain[0], zed_break_chain[1]);
  zed_break_countdown = 18;
  set_vector(kUserTick, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_break_tick)),
             code_segment());
  // Keep the prefix, code and data; the handler runs on the stack of whatever it interrupts.
  uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(zed_bss_end) + 15) >> 4);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}
