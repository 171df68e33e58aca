// Helpers the driver's operations share; not part of the driver's interface.
#pragma once

#include <stdint.h>

#include "serial/port.h"

namespace zed {

// True once a port_open with a nonzero port has stored the register addresses. Before that
// every operation acts as on a disabled driver and touches no port. A nonzero port always
// gives a nonzero base address, so the base tells.
inline bool port_known() {
  return port_state.base_port != 0;
}

// 1 when the MSR shows DCD low, else 0; a fresh MSR read on every call. Does not look at
// `enabled`. Before any port is known it reads nothing and reports the carrier present.
int16_t carrier_lost();

}  // namespace zed
