// The machine behind portio.h on the host homes: the simulated PC (platform/sim), which may carry
// a UART whose line is a real serial device (platform/device, over a tty or a COM port), or a
// test's own recording bus.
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

// One call on a machine as a machine standing in front of it sees it pass.
struct MachineCall {
  enum Kind : uint8_t {
    kIn,
    kOut,
    kGetVector,
    kSetVector,
    kInterruptsOff,
    kInterruptsOn,
    kService
  };
  Kind kind;
  uint16_t port = 0;     // kIn, kOut
  uint8_t value = 0;     // kOut; kIn once the machine has answered
  uint8_t number = 0;    // kGetVector, kSetVector
  FarAddress handler{};  // kSetVector; kGetVector once the machine has answered
  // False for a call made while another one passed on has not come back: an interrupt
  // handler's, run by the machine around an access, at STI or while it serves its devices.
  bool main_line = true;
};

// Which calls a machine in front looks at, by kind (bits 1 << MachineCall::Kind), before they
// go on and once they have come back; and whether an interrupt handler's count.
struct WatchedCalls {
  uint8_t before;
  uint8_t after;
  bool handlers;
};

constexpr uint8_t calls(MachineCall::Kind kind) {
  return static_cast<uint8_t>(1u << kind);
}

// Stands in front of another machine and passes every call on; none behind it is the empty
// bus (every port reads 0xFF). A wrapper (--trace, the wait watch, a device's guard) names the
// calls it watches and sees those, and only those, in before() and after().
class ForwardingMachine : public Machine {
 public:
  ForwardingMachine(Machine* inner, WatchedCalls watched) : inner_(inner), watched_(watched) {}

  uint8_t in(uint16_t port) final { return pass({MachineCall::kIn, port}).value; }
  void out(uint16_t port, uint8_t value) final { pass({MachineCall::kOut, port, value}); }
  FarAddress get_vector(uint8_t n) final {
    return pass({MachineCall::kGetVector, 0, 0, n}).handler;
  }
  void set_vector(uint8_t n, FarAddress at) final { pass({MachineCall::kSetVector, 0, 0, n, at}); }
  void interrupts_off() final { pass({MachineCall::kInterruptsOff}); }
  void interrupts_on() final { pass({MachineCall::kInterruptsOn}); }
  void service() final { pass({MachineCall::kService}); }
  Nanos next_event() const final { return inner_ ? inner_->next_event() : kNever; }
  int wake_fds(int* fds, int max) const final { return inner_ ? inner_->wake_fds(fds, max) : 0; }
  void uart_bases(uint16_t bases[kUartSlots]) const final {
    inner_ ? inner_->uart_bases(bases) : Machine::uart_bases(bases);
  }

 protected:
  void set_inner(Machine* inner) { inner_ = inner; }
  // Before the call goes on, and once it has come back (with the answer filled in).
  virtual void before(const MachineCall& /*call*/) {}
  virtual void after(const MachineCall& /*call*/) {}

 private:
  // Shows `call` to the wrapper, passes it on and shows it again; returns it answered.
  MachineCall pass(MachineCall call);

  Machine* inner_;
  WatchedCalls watched_;
  int depth_ = 0;  // calls passed on that have not come back
};

// The machine that portio.h reaches; none installed means an empty bus (every port reads 0xFF).
void install_machine(Machine* machine);
Machine* installed_machine();

// The routine that interrupt_entry() registered for a handler address; nullptr when the
// address is no such entry (an address the machine made up for its own default handlers).
InterruptRoutine routine_at(FarAddress address);

}  // namespace zed::host
