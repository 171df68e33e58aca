// platform/portio.h on DOS: IN and OUT, vectors through DOS, CLI and STI, and the entry stub
// that hardware interrupts reach the driver's routine through. The main line's reads pass the
// watch over stuck waits (stuck_watch.h); the handler's are one IN each, as are its writes.
#include "platform/portio.h"

#include "app/hook.h"
#include "platform/console.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/stuck_watch.h"
#include "serial/port.h"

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
    incb zed_in_handler
    calll *zed_irq_routine
    decb zed_in_handler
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
// The one routine the stub calls, and whether it is running: its accesses are no main line's.
extern "C" {
__attribute__((used)) zed::InterruptRoutine zed_irq_routine;
__attribute__((used)) volatile uint8_t zed_in_handler;
}

namespace zed {

namespace dos {
StuckWatch stuck_watch;
}

namespace {
constexpr Text kStuckStart = text_of(" No UART answers at port ");
constexpr Text kTransmitterNever = text_of(": the transmitter never ");
constexpr Text kReady = text_of("became ready (THRE).");
constexpr Text kEmptied = text_of("emptied (TEMT).");

// The run ends as a failed one, with the port put back as the close puts it, without its
// wait; the line names the UART the driver opened and the wait that never ended.
[[noreturn, gnu::noinline]] void end_stuck_wait() {
  const uint16_t base = dos::stuck_watch.base();
  const StuckWait wait = dos::stuck_watch.kind();
  // The transmitter's poll reads the LSR between CLI and STI: the run ends with interrupts on,
  // as between two passes of the loop.
  interrupts_on();
  port_release();
  ScreenLine& line = screen_line;
  line.set(kStuckStart, base, kTransmitterNever);
  line.add(wait == StuckWait::kTemt ? kEmptied : kReady);
  write_line(line.text());
  terminate_failure();
}
}  // namespace

uint16_t port_in(uint16_t port) {
  const uint8_t value = dos::port_read(port);
  if (!zed_in_handler && dos::stuck_watch.read(port, value, dos::bios_ticks())) end_stuck_wait();
  return value;
}

uint16_t port_out(uint16_t port, uint16_t value) {
  uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  dos::port_write(port, byte);
  if (!zed_in_handler) {
    dos::stuck_watch.touched(port);
    dos::stuck_watch.restart();
  }
  return byte;
}

FarAddress get_vector(uint16_t number) {
  FarAddress address;
  dos::get_vector(static_cast<uint8_t>(number), address.offset, address.segment);
  return address;
}

uint16_t set_vector(uint16_t number, FarAddress handler) {
  dos::set_vector(static_cast<uint8_t>(number), handler.offset, handler.segment);
  dos::stuck_watch.restart();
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
