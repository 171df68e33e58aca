// platform/portio.h on DOS: IN and OUT, vectors through DOS, CLI and STI, and the entry stub
// that hardware interrupts reach the driver's routine through.
#include "platform/portio.h"

#include "platform/dos/dos_calls.h"

// The entry stub. The interrupted code may run on anybody's stack (DOS's, the BIOS's) with an
// unknown upper half of ESP, and with any segments loaded, so the stub saves every 32-bit
// register and segment, loads our own segment, and calls the routine on a stack of its own.
// The routine takes no arguments, so the register-argument convention (-mregparm) plays no
// part. Interrupts stay off throughout; IRETW restores the flags and with them the interrupt
// enable.
asm(R"(
    .pushsection .bss
    .balign 4
zed_irq_saved_stack:
    .skip 8
zed_irq_stack:
    .skip 512
zed_irq_stack_top:
    .popsection

    .pushsection .text
    .code16
    .globl zed_irq_stub
zed_irq_stub:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movl %esp, zed_irq_saved_stack
    movw %ss, zed_irq_saved_stack+4
    movw %ax, %ss
    movl $zed_irq_stack_top, %esp
    cld
    calll *zed_irq_routine
    lssl zed_irq_saved_stack, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    iretw
    .code16gcc
    .popsection
)");

extern "C" void zed_irq_stub();
// The one routine the stub calls.
extern "C" {
__attribute__((used)) zed::InterruptRoutine zed_irq_routine;
}

namespace zed {

uint16_t port_in(uint16_t port) {
  return dos::port_read(port);
}

uint16_t port_out(uint16_t port, uint16_t value) {
  uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  dos::port_write(port, byte);
  return byte;
}

FarAddress get_vector(uint16_t number) {
  FarAddress address;
  dos::get_vector(static_cast<uint8_t>(number), address.offset, address.segment);
  return address;
}

uint16_t set_vector(uint16_t number, FarAddress handler) {
  dos::set_vector(static_cast<uint8_t>(number), handler.offset, handler.segment);
  return 0;
}

// The BIOS's table of serial port bases, COM1 to COM4, a word each at 0040:0000.
void uart_bases(uint16_t bases[kUartSlots]) {
  for (uint16_t i = 0; i < kUartSlots; ++i) {
    bases[i] = dos::peek16(dos::kBiosDataSegment, static_cast<uint16_t>(i * 2));
  }
}

// One stub serves one routine: the driver has exactly one handler.
FarAddress interrupt_entry(InterruptRoutine routine) {
  zed_irq_routine = routine;
  return FarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_irq_stub)),
                    dos::code_segment()};
}

void interrupts_off() {
  asm volatile("cli" : : : "memory");
}

void interrupts_on() {
  asm volatile("sti" : : : "memory");
}

}  // namespace zed
