// MASK.COM: masks IRQ 5 at the 8259, stays resident and, ten ticks later, unmasks it again, as
// another program (a sound driver) may do while the program after it (ZED, in its first
// pause) holds IRQ 4.
#include "tool.h"

asm(R"(
    .pushsection .text
    .code16
zed_mask_tick:
    cmpw $0, %cs:zed_mask_countdown
    je 1f
    decw %cs:zed_mask_countdown
    jnz 1f
    pushw %ax
    inb $0x21, %al
    andb $0xDF, %al
    outb %al, $0x21
    popw %ax
1:  ljmpw *%cs:zed_mask_chain
    .code16gcc
    .popsection
)");

extern "C" {
void zed_mask_tick();
__attribute__((used)) uint16_t zed_mask_countdown;
__attribute__((used)) uint16_t zed_mask_chain[2];  // the previous tick handler: offset, segment
extern char zed_bss_end[];
}

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  constexpr uint8_t kUserTick = 0x1C;
  constexpr uint8_t kIrq5 = 0x20;
  port_write(PIC_MASK, static_cast<uint8_t>(port_read(PIC_MASK) | kIrq5));
  get_vector(kUserTick, zed_mask_chain[0], zed_mask_chain[1]);
  zed_mask_countdown = 10;
  set_vector(kUserTick, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_mask_tick)),
             code_segment());
  uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(zed_bss_end) + 15) >> 4);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}
