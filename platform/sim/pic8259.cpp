/*
 * Models the controller as a few bytes of state, one bit per request line. set_line() latches
 * rising edges into the IRR, pending() picks the line to serve, acknowledge() moves that request
 * into the ISR, and an end-of-interrupt command clears it there. Until that command comes, the
 * level in service holds back itself and all lower priorities.
 */
#include "platform/sim/pic8259.h"

namespace zed::sim {

using namespace i8259;

uint8_t Pic8259::read(uint16_t offset) const {
  if (offset == DATA) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(uint16_t offset, uint8_t value) {
  if (offset == DATA) {
    switch (next_icw_) {
      case 2:
        vector_base_ = value & ICW2_BASE;
        // Picks the next word ICW1 promised; until next_icw_ is back at 0, data writes don't reach
        // the mask.
        next_icw_ = want_icw3_ ? 3 : want_icw4_ ? 4 : 0;
        return;
      case 3:
        next_icw_ = want_icw4_ ? 4 : 0;
        return;
      case 4:
        next_icw_ = 0;
        return;
      default:
        imr_ = value;
        return;
    }
  }
  if (value & ICW1) {
    // Initialisation clears the mask and every request and state.
    imr_ = 0;
    // lines_ is kept, so a line that is already high must fall and rise again before it can
    // request.
    irr_ = 0;
    isr_ = 0;
    read_isr_ = false;
    want_icw3_ = !(value & ICW1_SNGL);
    want_icw4_ = (value & ICW1_IC4) != 0;
    next_icw_ = 2;
  } else if (value & OCW3) {
    if (value & OCW3_RR) read_isr_ = (value & OCW3_RIS) != 0;
  } else if (value & OCW2_EOI) {
    end_of_interrupt(value);
  }
}

void Pic8259::end_of_interrupt(uint8_t ocw2) {
  if (ocw2 & OCW2_SL) {
    isr_ &= static_cast<uint8_t>(~(1u << (ocw2 & OCW2_LEVEL)));
    return;
  }
  // Non-specific: the highest level in service ends.
  for (int n = 0; n < LINES; ++n) {
    if (isr_ & (1u << n)) {
      isr_ &= static_cast<uint8_t>(~(1u << n));
      return;
    }
  }
}

void Pic8259::set_line(int irq, bool level) {
  if (irq < 0 || irq >= LINES) return;
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  bool was = (lines_ & bit) != 0;
  if (level && !was) irr_ |= bit;
  if (!level) irr_ &= static_cast<uint8_t>(~bit);
  lines_ = level ? (lines_ | bit) : (lines_ & static_cast<uint8_t>(~bit));
}

int Pic8259::pending() const {
  uint8_t requests = irr_ & static_cast<uint8_t>(~imr_);
  if (!requests) return -1;
  for (int n = 0; n < LINES; ++n) {
    uint8_t bit = static_cast<uint8_t>(1u << n);
    // With IRQ 3 in service, a request on IRQ 1 is found first and returned, while one on IRQ 4 is
    // never reached.
    if (isr_ & bit) return -1;  // fixed priority: a level in service holds off itself and below
    if (requests & bit) return n;
  }
  return -1;
}

uint8_t Pic8259::acknowledge(int irq) {
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  irr_ &= static_cast<uint8_t>(~bit);
  isr_ |= bit;
  return static_cast<uint8_t>(vector_base_ + irq);
}

}  // namespace zed::sim
