// The machine behind portio.h on the host homes: the simulated PC (platform/sim), which may carry
// a UART backed by a real serial device (platform/posix), or a test's own recording bus.
//
// Interrupts are delivered between two port accesses and during console waits, never inside
// one; a handler runs to its end before the main line resumes and is never nested.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"
#include "platform/portio.h"

namespace zed::host {

class Machine {
 public:
  virtual ~Machine() = default;

  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  virtual FarAddress get_vector(uint8_t number) = 0;
  virtual void set_vector(uint8_t number, FarAddress handler) = 0;
  // The main line's critical section (CLI ... STI).
  virtual void interrupts_off() {}
  virtual void interrupts_on() {}
  // The bases of the UARTs on this machine's bus, COM1 to COM4 (0: none); none by default.
  virtual void uart_bases(uint16_t bases[kUartSlots]) const {
    for (uint16_t i = 0; i < kUartSlots; ++i) bases[i] = 0;
  }

  // The time of the machine's next event of its own (a character finished on a line, a modem's
  // reply due), kNever when nothing is scheduled.
  virtual Nanos next_event() const { return kNever; }
  // Brings every device up to the clock's present and delivers any pending interrupt.
  virtual void service() {}
  // Descriptors whose readiness is an event (a real serial device); the console watches them
  // while it waits. Returns how many it wrote.
  virtual int wake_fds(int* /*fds*/, int /*max*/) const { return 0; }
};

// The machine that portio.h reaches; none installed means an empty bus (every port reads 0xFF).
void install_machine(Machine* machine);
Machine* installed_machine();

// The routine that interrupt_entry() registered for a handler address; nullptr when the
// address is no such entry (an address the machine made up for its own default handlers).
InterruptRoutine routine_at(FarAddress address);

}  // namespace zed::host
