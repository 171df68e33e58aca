// An 8250-family UART (the 16450 register file, no FIFO) on a PC serial card: the register
// file with DLAB, a transmitter with holding and shift register timed at the programmed rate
// and frame, a receiver with data-ready and overrun, modem status with its delta bits, and the
// interrupt output, which reaches the bus only with OUT2 set (as the card wires it). Loopback
// (MCR LOOP) turns the transmitter onto the receiver and the modem outputs onto the inputs.
//
// The far end of the line is a UartLine; the UART tells it what it sends and how the line is
// set, and asks it what has arrived and what its status pins show.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"
#include "platform/line/line_frame.h"
#include "platform/sim/bus_device.h"
#include "platform/sim/uart_line.h"
#include "serial/uart_regs.h"

namespace zed::sim {

// What the chip's registers hold. lsr keeps DR, the error bits and THRE; TEMT is worked out on
// each read. msr keeps the delta bits and the inputs as last seen.
struct UartRegisters {
  uint8_t rbr = 0;
  uint8_t thr = 0;
  uint8_t ier = 0;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint8_t lsr = uart::LSR_THRE;
  uint8_t msr = 0;
  uint8_t scr = 0;
  uint16_t divisor = 0;
  // A THRE interrupt is owed: set each time the holding register empties (or ETBEI is turned
  // on with it empty), cleared by a THR write or an IIR read that reports it.
  bool thr_ipending = false;
};

// The IIR value for this register file: the highest condition that is both enabled and
// present, in the chip's order (line status, received data, THRE, modem status).
uint8_t interrupt_identification(const UartRegisters& r);

class Uart8250 final : public BusDevice, private LineWatcher {
 public:
  // What the registers hold when the machine starts (as the BIOS or an earlier program left
  // them).
  struct Setup {
    uint8_t lcr = 0;
    uint16_t divisor = 0;
    uint8_t mcr = 0;
    uint8_t ier = 0;
  };

  Uart8250(const host::Clock& clock, uint16_t base, int irq, UartLine& line, Setup setup);
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  bool decodes(uint16_t port) const override { return offset(port) < kPorts; }
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
  void advance(host::Nanos now) override;
  host::Nanos next_event() const override;
  int wake_fds(int* fds, int max) const override { return line_->wake_fds(fds, max); }
  bool irq_asserted() const override;
  int irq() const override { return irq_; }

  // Rewires the chip to another line (a real serial device, say), before the machine runs.
  void connect(UartLine& line);

  // Looking at the chip without touching it (a read of IIR, LSR or MSR would change it).
  const UartRegisters& registers() const { return r_; }
  uint8_t iir() const { return interrupt_identification(r_); }
  line::LineFrame frame() const { return line::LineFrame{r_.divisor, r_.lcr}; }
  uint16_t base() const { return base_; }
  bool transmitter_busy() const { return tsr_busy_; }
  // Whether any register was written since the machine started.
  bool written() const { return written_; }
  // Characters lost because RBR still held one (each set OE).
  uint64_t overruns() const { return overruns_; }

 private:
  static constexpr uint16_t kPorts = 8;

  // The register a port selects, counted modulo 65536 from the base.
  uint16_t offset(uint16_t port) const;

  void line_changed() override { notify_bus(); }
  bool loopback() const;
  // The transmitter: the holding register moves into the shift register when that is free.
  void start_shifting(host::Nanos at);
  void finish_character(host::Nanos at);
  void arrive(ReceivedCharacter c);
  void poll_inputs(host::Nanos now);
  void settings_written(host::Nanos now);

  const host::Clock& clock_;
  uint16_t base_;
  int irq_;
  UartLine* line_;
  UartRegisters r_;
  uint8_t tsr_ = 0;
  bool tsr_busy_ = false;
  line::LineFrame tsr_frame_{};
  host::Nanos tsr_done_at_ = host::kNever;
  uint64_t overruns_ = 0;
  bool written_ = false;
};

}  // namespace zed::sim
