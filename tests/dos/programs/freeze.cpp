// FREEZE.COM | FREEZE R file: stays resident with COM2's UART set to interrupt on each byte it
// receives; on the first byte it holds the PC for 3 s inside that interrupt, with interrupts
// on, so the BIOS tick goes on while no program runs (as the Pause key holds it), and notes
// that it did in the BIOS's intercommunication area (0040:00F0). "FREEZE R file" saves that
// note ("F" after a freeze, "-" before one).
#include "tool.h"

asm(R"(
    .pushsection .text
    .code16
zed_freeze_irq:
    pushw %ax
    pushw %dx
    pushw %ds
    pushl %ebx
    movw $0x2F8, %dx
    inb %dx, %al
    movb $0x20, %al
    outb %al, $0x20
    cmpb $0, %cs:zed_freeze_armed
    je 2f
    movb $0, %cs:zed_freeze_armed
    movw $0x40, %ax
    movw %ax, %ds
    movb $0x46, 0xF0           # 'F'
    movl 0x6C, %ebx
    addl $55, %ebx
    sti
1:  hlt
    cmpl %ebx, 0x6C
    jb 1b
    cli
2:  popl %ebx
    popw %ds
    popw %dx
    popw %ax
    iretw
    .code16gcc
    .popsection
)");

extern "C" {
void zed_freeze_irq();
__attribute__((used)) uint8_t zed_freeze_armed;
extern char zed_bss_end[];
}

namespace {
constexpr uint16_t kIntercommunication = 0xF0;
constexpr uint8_t kLine8N1 = 0x03;
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  if (tail_word(0)[0] == 'R') {
    const uint8_t note = peek8(kBiosDataSegment, kIntercommunication) == 'F' ? 'F' : '-';
    write_file(tail_word(1), &note, 1);
    exit_program(0);
  }
  poke16(kBiosDataSegment, kIntercommunication, uint16_t{0});
  const uint16_t base = kCom2.base;
  port_write(base + LCR, LCR_DLAB);
  port_write(base + DLL, 12);  // 9600 baud
  port_write(base + DLM, 0);
  port_write(base + LCR, kLine8N1);
  port_write(base + MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
  port_read(base);
  zed_freeze_armed = 1;
  set_vector(kCom2.vector, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_freeze_irq)),
             code_segment());
  port_write(base + IER, IER_ERBFI);
  port_write(PIC_MASK, static_cast<uint8_t>(port_read(PIC_MASK) & ~kCom2.irq_bit));
  uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(zed_bss_end) + 15) >> 4);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}
