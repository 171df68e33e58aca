// Byte-wide I/O ports and interrupt vectors: the only way the serial driver reaches the machine.
// The master 8259 sits at ports 0x20 (command) and 0x21 (mask); IRQ n arrives on vector 8 + n.
#pragma once

#include <stdint.h>

namespace zed {

// A handler's address as the vector table holds it (real-mode segment and offset).
struct FarAddress {
  uint16_t offset;
  uint16_t segment;
};

inline bool operator==(FarAddress a, FarAddress b) {
  return a.offset == b.offset && a.segment == b.segment;
}

uint16_t port_in(uint16_t port);
// Writes the low byte of value and returns that byte.
uint16_t port_out(uint16_t port, uint16_t value);
FarAddress get_vector(uint16_t number);
uint16_t set_vector(uint16_t number, FarAddress handler);

// The serial ports this machine knows of, COM1 to COM4 in order: each its UART's base address,
// or 0 where there is none (on DOS the BIOS's table at 0040:0000). Only the machine can tell
// where the other UARTs on its bus sit; the driver keeps its registers off them.
constexpr uint16_t kUartSlots = 4;
void uart_bases(uint16_t bases[kUartSlots]);

// A routine that runs as a hardware interrupt handler: entered with further interrupts held
// off, it runs to its end, never nested, and sends its own EOI.
using InterruptRoutine = void (*)();
// The address to put on a vector so that routine runs with those guarantees (on DOS an entry
// stub that saves every register and loads the program's data segment).
FarAddress interrupt_entry(InterruptRoutine routine);

// A short critical section on the main line (CLI/STI on DOS): no interrupt is delivered
// between the two calls. The main line always runs with interrupts on otherwise.
void interrupts_off();
void interrupts_on();

}  // namespace zed
