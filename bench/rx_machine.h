// A machine for timing the driver's receive side alone: the UART always has the next byte of a
// pattern in RBR and THRE set, the 8259 takes its EOI, and nothing else is there. Every access
// costs only the call through portio.h.
#pragma once

#include <stdint.h>

#include "platform/host/machine.h"
#include "serial/port.h"

namespace zed::bench {

class RxMachine final : public host::Machine {
 public:
  explicit RxMachine(uint16_t base) : base_(base) {}
  uint8_t in(uint16_t port) override {
    if (port == base_) return next_++;
    return kThre;
  }
  void out(uint16_t, uint8_t) override {}
  FarAddress get_vector(uint8_t) override { return FarAddress{0, 0}; }
  void set_vector(uint8_t, FarAddress) override {}

 private:
  static constexpr uint8_t kThre = 0x20;
  uint16_t base_;
  uint8_t next_ = 0;
};

// A fresh driver with just what rx_interrupt reads filled in, XON/XOFF on, as port_open would
// leave it for a UART at `base`; the machine is not asked for any set-up.
inline void receive_only_driver(uint16_t base) {
  port_state_reset();
  port_state.rbr_port = base;
  port_state.lsr_port = static_cast<uint16_t>(base + 5);
  port_state.thr_port = base;
  port_state.xon_xoff = 1;
}

}  // namespace zed::bench
