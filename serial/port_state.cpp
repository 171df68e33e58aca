// The driver's one record. Constant-initialised, so no start-up code runs before it is valid.
#include "serial/port.h"

namespace zed {

// Every field left out starts at zero, as it should; only these two do not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PortState port_state = {.enabled = 1, .carrier_watch = 2};
#pragma GCC diagnostic pop

void port_state_reset() {
  // Byte by byte through a volatile pointer: the record has volatile members (no plain copy) and
  // the core has no memset to call. New fields are covered without a change here.
  volatile uint8_t* byte = reinterpret_cast<volatile uint8_t*>(&port_state);
  for (uint16_t i = 0; i < sizeof(PortState); ++i) byte[i] = 0;
  port_state.enabled = 1;
  port_state.carrier_watch = 2;
}

}  // namespace zed
