// portio.h on the host homes: every access goes to the installed machine.
#include "platform/portio.h"

#include "platform/host/machine.h"

namespace zed {

namespace {
host::Machine* g_machine = nullptr;

// Handler entries live in a segment of their own, one four-byte slot per routine, so that an
// address on a vector tells which routine it is.
constexpr uint16_t kEntrySegment = 0xC800;
constexpr int kMaxEntries = 16;
InterruptRoutine g_entries[kMaxEntries];
int g_entry_count = 0;
}  // namespace

namespace host {
void install_machine(Machine* machine) {
  g_machine = machine;
}
Machine* installed_machine() {
  return g_machine;
}

InterruptRoutine routine_at(FarAddress address) {
  if (address.segment != kEntrySegment || address.offset % 4 != 0) return nullptr;
  int index = address.offset / 4;
  return index < g_entry_count ? g_entries[index] : nullptr;
}
}  // namespace host

FarAddress interrupt_entry(InterruptRoutine routine) {
  for (int i = 0; i < g_entry_count; ++i) {
    if (g_entries[i] == routine) return FarAddress{static_cast<uint16_t>(i * 4), kEntrySegment};
  }
  if (g_entry_count == kMaxEntries) return FarAddress{0, 0};
  g_entries[g_entry_count] = routine;
  return FarAddress{static_cast<uint16_t>(g_entry_count++ * 4), kEntrySegment};
}

uint16_t port_in(uint16_t port) {
  return g_machine ? g_machine->in(port) : 0xFF;
}

uint16_t port_out(uint16_t port, uint16_t value) {
  uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  if (g_machine) g_machine->out(port, byte);
  return byte;
}

FarAddress get_vector(uint16_t number) {
  return g_machine ? g_machine->get_vector(static_cast<uint8_t>(number)) : FarAddress{0, 0};
}

uint16_t set_vector(uint16_t number, FarAddress handler) {
  if (g_machine) g_machine->set_vector(static_cast<uint8_t>(number), handler);
  return 0;
}

void uart_bases(uint16_t bases[kUartSlots]) {
  if (g_machine) {
    g_machine->uart_bases(bases);
  } else {
    for (uint16_t i = 0; i < kUartSlots; ++i) bases[i] = 0;  // an empty bus
  }
}

void interrupts_off() {
  if (g_machine) g_machine->interrupts_off();
}

void interrupts_on() {
  if (g_machine) g_machine->interrupts_on();
}

}  // namespace zed
