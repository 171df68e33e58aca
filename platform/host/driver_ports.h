// Which UART the driver drives, told from the ports its main line touches. Its set-up reads
// each register of its UART, the base's included, before it waits on any; it drives one UART
// a run, and besides it touches only the 8259. So the base of the UART a register belongs to
// is the lowest port touched at most MSR below it, and the UART the driver took is the one
// of the first port it touched.
#pragma once

#include <stdint.h>

#include <bitset>

#include "platform/host/machine.h"

namespace zed::host {

class DriverPorts {
 public:
  // A main-line read or write of `port`.
  void touched(uint16_t port);
  // The same for a call that passed a machine in front; any other call says nothing of it.
  void note(const MachineCall& call);

  // The base of the UART the driver took; 0 when it has touched no UART.
  uint16_t base() const { return any_ ? base_of(first_) : 0; }
  // The base of the UART whose register `port` is (with 16-bit wrap, as the bus decodes).
  uint16_t base_of(uint16_t port) const;

 private:
  std::bitset<65536> touched_;
  uint16_t first_ = 0;
  bool any_ = false;
};

}  // namespace zed::host
