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
  // An interrupt handler's accesses neither count nor break a loop: the watch sees none.
  ports_.note(call);
  switch (call.kind) {
    case MachineCall::kIn:
      observe(call.port, call.value);
      break;
    case MachineCall::kOut:
    case MachineCall::kSetVector:
    case MachineCall::kService:  // only the console calls it, while it waits: no poll loop
      restart();
      break;
    default:
      break;
  }
}

void WaitWatch::observe(uint16_t port, uint8_t value) {
  const Nanos now = clock_.now();
  int i = 0;
  while (i < seen_count_ && seen_[i].port != port) ++i;
  if (i == seen_count_) {
    // A register not yet in the loop: the loop grows, or it is no loop and starts afresh.
    if (seen_count_ == 0 || seen_count_ == kMaxPorts) {
      seen_count_ = 0;
      since_ = now;
      reads_ = 0;
    }
    seen_[seen_count_++] = Seen{port, value, 1};
    ++reads_;
    return;
  }
  if (seen_[i].value != value) {
    // Something moved: whatever the driver waits for may be on its way.
    seen_count_ = 0;
    seen_[seen_count_++] = Seen{port, value, 1};
    since_ = now;
    reads_ = 1;
    return;
  }
  ++seen_[i].reads;
  ++reads_;
  if (ended_ || reads_ < kPlainLoop) return;
  // Never from inside the main line's critical section: the run ends, and the clock moves,
  // with interrupts on, as between two passes of the loop.
  if (held_off_) return;
  const Nanos deadline = since_ + kLongestWait;
  if (now >= deadline) {
    ended_ = true;
    verdict_ = describe();
    if (action_) action_();
    return;
  }
  // Nothing can change before the machine's next event: the polls until then read the same.
  Nanos until = next_event();
  if (until > deadline) until = deadline;
  if (until > now) clock_.spend(until - now);
}

std::string WaitWatch::describe() const {
  // The port from the accesses seen; what holds the transmitter back from the driver.
  const uint16_t base = ports_.base();
  const uint16_t lsr_port = static_cast<uint16_t>(base + uart::LSR);
  const uint16_t msr_port = static_cast<uint16_t>(base + uart::MSR);
  const PortStatus status = port_status();
  const Seen* lsr = nullptr;
  const Seen* msr = nullptr;
  const Seen* last = &seen_[seen_count_ - 1];
  for (int i = 0; i < seen_count_; ++i) {
    // A register read once on the way into the loop is not part of it.
    if (seen_[i].reads < 2) continue;
    if (seen_[i].port == lsr_port) lsr = &seen_[i];
    if (seen_[i].port == msr_port) msr = &seen_[i];
    last = &seen_[i];
  }
  char text[160];
  if (lsr) {
    // The transmitter wait asks for THRE and tests the carrier between two reads; the close's
    // wait for the last bytes to leave reads the LSR alone.
    std::snprintf(
        text, sizeof text, "no UART answers at port %03X: %s", base,
        msr ? "the transmitter never became ready (THRE)" : "the transmitter never emptied (TEMT)");
  } else if (msr && status.xoff_held) {
    std::snprintf(text, sizeof text, "port %03X: the far side never sent XON after its XOFF", base);
  } else if (msr && status.cts_flow && !(msr->value & uart::MSR_CTS)) {
    std::snprintf(text, sizeof text, "port %03X: the modem never raised CTS (clear to send)", base);
  } else {
    std::snprintf(text, sizeof text,
                  "port %03X: waited %llu s on port %03X, which kept reading %02X", base,
                  static_cast<unsigned long long>(kLongestWait / kSecond), last->port, last->value);
  }
  return text;
}

}  // namespace zed::host
