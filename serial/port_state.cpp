#include "serial/port.h"

namespace zed {

PortState port_state = {};

void port_state_reset() {
  // volatile members: assign field by field rather than through a copy.
  for (uint16_t i = 0; i < kRxBufferSize; ++i) port_state.rx_buffer[i] = 0;
}

}  // namespace zed
