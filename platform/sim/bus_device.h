// One card on the simulated PC's ISA bus: a UART, say. The board asks each card in turn whether
// it decodes a port; a port that no card decodes reads 0xFF and ignores writes.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"

namespace zed::sim {

// The board a card sits on, as the card sees it.
class Bus {
 public:
  // Something outside the board's own calls changed the card (its line queued a character, a
  // status input moved): the board looks at the card again before the next access.
  virtual void device_changed() = 0;

 protected:
  ~Bus() = default;
};

class BusDevice {
 public:
  virtual ~BusDevice() = default;

  virtual bool decodes(uint16_t port) const = 0;
  virtual uint8_t read(uint16_t port) = 0;
  virtual void write(uint16_t port, uint8_t value) = 0;

  // Brings the card up to `now`: characters finished, bytes arrived.
  virtual void advance(host::Nanos /*now*/) {}
  // When the card next has something to do on its own, kNever when nothing is scheduled.
  virtual host::Nanos next_event() const { return host::kNever; }
  // Descriptors whose readiness is an event for this card (a real serial device).
  virtual int wake_fds(int* /*fds*/, int /*max*/) const { return 0; }

  // The card's interrupt request as it reaches the bus (on a PC UART: INTRPT gated by OUT2),
  // and the IRQ line of the 8259 it is wired to (-1: none).
  virtual bool irq_asserted() const { return false; }
  virtual int irq() const { return -1; }

  // The board calls this when it takes the card.
  void attach(Bus* bus) { bus_ = bus; }

 protected:
  void notify_bus() {
    if (bus_) bus_->device_changed();
  }

 private:
  Bus* bus_ = nullptr;
};

}  // namespace zed::sim
