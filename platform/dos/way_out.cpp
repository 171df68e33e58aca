// DOS's own way out of ZED. Where DOS ends ZED by itself (Abort after a critical error, a
// resident program that ends its caller) it puts back vectors 22h-24h from the program segment
// prefix, frees ZED's block, goes back to the parent's stack and registers and jumps to the
// terminate address of the prefix (offset 0Ah). While ZED runs that address is ZED's own
// entry below: on the parent's stack it saves every register, switches to the top of ZED's own
// stack (the block is free but nothing has used it since), puts the machine back as ZED's own
// way out does (the port, the console, vector 22h, which DOS set from the prefix) and goes on
// to the parent's address with the parent's registers.
#include "platform/dos/console_state.h"
#include "platform/dos/dos_calls.h"
#include "serial/port.h"

asm(R"(
    .pushsection .bss
    .balign 4
zed_ended_saved_stack:
    .skip 8
    .popsection

    .pushsection .text
    .code16
zed_dos_ended:
    pushfw
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    cli
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movl %esp, zed_ended_saved_stack
    movw %ss, zed_ended_saved_stack+4
    movw %ax, %ss
    movzwl zed_main_stack_top, %esp
    sti
    cld
    calll zed_put_back_after_dos
    cli
    lssl zed_ended_saved_stack, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    popfw
    ljmpw *%cs:zed_parent_return
    .code16gcc
    .popsection
)");

// The program segment prefix, at offset 0 of ZED's segment (named by the linker script).
extern "C" char zed_psp[256];
extern "C" void zed_dos_ended();
// Where DOS goes on once ZED has ended: the prefix's terminate address as found.
extern "C" {
__attribute__((used)) zed::FarAddress zed_parent_return;
}

namespace {
constexpr uint16_t kTerminateAddressOffset = 0x0A;
constexpr uint8_t kTerminateVector = 0x22;
}  // namespace

namespace zed::dos {

namespace {

volatile FarAddress& terminate_address() {
  return *reinterpret_cast<volatile FarAddress*>(zed_psp + kTerminateAddressOffset);
}
}  // namespace

void take_terminate_address() {
  volatile FarAddress& address = terminate_address();
  zed_parent_return.offset = address.offset;
  zed_parent_return.segment = address.segment;
  address.offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_dos_ended));
  address.segment = code_segment();
}

void give_back_terminate_address() {
  volatile FarAddress& address = terminate_address();
  address.offset = zed_parent_return.offset;
  address.segment = zed_parent_return.segment;
}

}  // namespace zed::dos

extern "C" __attribute__((used)) void zed_put_back_after_dos() {
  zed::port_release();
  zed::dos::console_restore();
  zed::dos::set_vector(kTerminateVector, zed_parent_return.offset, zed_parent_return.segment);
}
