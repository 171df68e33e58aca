// The driver's one record. It lives in zero-filled storage, so ZED.COM does not carry the 1 KiB
// ring in its image; the two fields that do not start at zero are set by a static initialiser,
// which the start-up runs before anything else.
#include "serial/port.h"

namespace zed {

PortState port_state;

void port_state_reset() {
  // Byte by byte through a volatile pointer: the record has volatile members (no plain copy) and
  // the core has no memset to call. New fields are covered without a change here.
  volatile uint8_t* byte = reinterpret_cast<volatile uint8_t*>(&port_state);
  for (uint16_t i = 0; i < sizeof(PortState); ++i) byte[i] = 0;
  port_state.enabled = 1;
  port_state.carrier_watch = 2;
}

PortStatus port_status() {
  return PortStatus{port_state.is_open, port_state.tx_paused, port_state.cts_flow};
}

namespace {
struct ProgramStart {
  ProgramStart() { port_state_reset(); }
};
ProgramStart program_start;
}  // namespace

}  // namespace zed
