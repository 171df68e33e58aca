#include "platform/host/wait_watch.h"

#include <cstdio>

#include "serial/port.h"
#include "serial/uart_regs.h"

namespace zed::host {

WaitWatch::WaitWatch(Machine* inner, Clock& clock)
    : ForwardingMachine(inner, kWatched), clock_(clock) {}

void WaitWatch::before(const MachineCall& call) {
  if (call.kind == MachineCall::kInterruptsOff) held_off_ = true;
  if (call.kind == MachineCall::kInterruptsOn) held_off_ = false;
}

void WaitWatch::after(const MachineCall& call) {
  // An interrupt handler's accesses neither count nor break a wait: the watch sees none.
  switch (call.kind) {
    case MachineCall::kIn:
      observe(call.port, call.value);
      break;
    case MachineCall::kOut:
      rule_.touched(call.port);
      rule_.restart();
      break;
    case MachineCall::kSetVector:
    case MachineCall::kService:  // only the console calls it, while it waits: no poll loop
      rule_.restart();
      break;
    default:
      break;
  }
}

void WaitWatch::observe(uint16_t port, uint8_t value) {
  const Nanos now = clock_.now();
  const bool stuck = rule_.read(port, value, now);
  if (ended_ || rule_.reads() < kPlainLoop) return;
  // Never from inside the main line's critical section: the run ends, and the clock moves,
  // with interrupts on, as between two passes of the loop.
  if (held_off_) return;
  if (stuck) {
    ended_ = true;
    verdict_ = describe();
    if (action_) action_();
    return;
  }
  // Nothing can change before the machine's next event: the polls until then read the same.
  const Nanos deadline = now + rule_.remaining();
  Nanos until = next_event();
  if (until > deadline) until = deadline;
  if (until > now) {
    clock_.spend(until - now);
    rule_.ran_until(until);
  }
}

std::string WaitWatch::describe() const {
  // The port from the accesses seen; what holds an MSR wait back from the driver.
  const uint16_t base = rule_.base();
  const PortStatus status = port_status();
  char text[160];
  switch (rule_.kind()) {
    case StuckWait::kThre:
      std::snprintf(text, sizeof text,
                    "no UART answers at port %03X: the transmitter never became ready (THRE)",
                    base);
      break;
    case StuckWait::kTemt:
      std::snprintf(text, sizeof text,
                    "no UART answers at port %03X: the transmitter never emptied (TEMT)", base);
      break;
    default:
      if (status.xoff_held) {
        std::snprintf(text, sizeof text, "port %03X: the far side never sent XON after its XOFF",
                      base);
      } else if (status.cts_flow && !(rule_.modem_status() & uart::MSR_CTS)) {
        std::snprintf(text, sizeof text, "port %03X: the modem never raised CTS (clear to send)",
                      base);
      } else {
        std::snprintf(text, sizeof text, "port %03X: waited %llu s on its MSR, which read %02X",
                      base, static_cast<unsigned long long>(kLongestWait / kSecond),
                      rule_.modem_status());
      }
      break;
  }
  return text;
}

}  // namespace zed::host
