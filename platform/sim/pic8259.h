// The master 8259A interrupt controller of a PC: eight edge-triggered request lines, the mask
// register (IMR), request and in-service registers (IRR, ISR), fixed priority with IRQ 0
// highest, and end of interrupt, non-specific or specific. Initialisation words are taken in
// order; only the vector base (ICW2) changes anything.
#pragma once

#include <stdint.h>

namespace zed::sim {

namespace i8259 {
// Port offsets from the controller's base (0x20 on a PC).
constexpr uint16_t COMMAND = 0;  // ICW1, OCW2, OCW3; reads IRR or ISR
constexpr uint16_t DATA = 1;     // ICW2..ICW4, OCW1 (the IMR); reads the IMR

constexpr uint8_t ICW1 = 0x10;       // a command write with this bit starts initialisation
constexpr uint8_t ICW1_IC4 = 0x01;   // ICW4 follows
constexpr uint8_t ICW1_SNGL = 0x02;  // no cascade: no ICW3
constexpr uint8_t OCW3 = 0x08;       // a command write with this bit (and not ICW1) is OCW3
constexpr uint8_t OCW3_RR = 0x02;    // read register command
constexpr uint8_t OCW3_RIS = 0x01;   // with RR: read the ISR instead of the IRR
constexpr uint8_t OCW2_EOI = 0x20;
constexpr uint8_t OCW2_SL = 0x40;  // specific: the level is in bits 0-2
constexpr uint8_t OCW2_LEVEL = 0x07;
constexpr uint8_t EOI = OCW2_EOI;  // non-specific end of interrupt

constexpr uint8_t ICW2_BASE = 0xF8;  // ICW2's bits that name the first vector
constexpr uint8_t ALL_MASKED = 0xFF;
constexpr uint8_t PC_VECTOR_BASE = 8;  // IRQ n on vector 8 + n, as the BIOS sets it up
constexpr int LINES = 8;
}  // namespace i8259

class Pic8259 {
 public:
  uint8_t read(uint16_t offset) const;
  void write(uint16_t offset, uint8_t value);

  // The level of request line `irq`. A rising edge raises the request; a line that falls
  // before the request was acknowledged withdraws it.
  void set_line(int irq, bool level);
  // The line that would interrupt the processor now: the highest-priority unmasked request
  // above every level in service. -1 when none.
  int pending() const;
  // The processor's acknowledge of pending(): the request moves to in-service. Returns its
  // vector.
  uint8_t acknowledge(int irq);

  uint8_t imr() const { return imr_; }
  uint8_t irr() const { return irr_; }
  uint8_t isr() const { return isr_; }
  uint8_t vector_base() const { return vector_base_; }

 private:
  void end_of_interrupt(uint8_t ocw2);

  uint8_t imr_ = i8259::ALL_MASKED;  // until someone opens a line
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t lines_ = 0;
  uint8_t vector_base_ = i8259::PC_VECTOR_BASE;
  bool read_isr_ = false;
  // Initialisation words still expected after ICW1: 2, 3, 4 in turn; 0 when done.
  int next_icw_ = 0;
  bool want_icw3_ = false;
  bool want_icw4_ = false;
};

}  // namespace zed::sim
