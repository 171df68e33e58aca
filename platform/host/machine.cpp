#include "platform/host/machine.h"

namespace zed::host {

namespace {
constexpr uint8_t kEmptyBus = 0xFF;

// The call made on `machine`, its answer written into `call`.
void dispatch(Machine& machine, MachineCall& call) {
  switch (call.kind) {
    case MachineCall::kIn:
      call.value = machine.in(call.port);
      break;
    case MachineCall::kOut:
      machine.out(call.port, call.value);
      break;
    case MachineCall::kGetVector:
      call.handler = machine.get_vector(call.number);
      break;
    case MachineCall::kSetVector:
      machine.set_vector(call.number, call.handler);
      break;
    case MachineCall::kInterruptsOff:
      machine.interrupts_off();
      break;
    case MachineCall::kInterruptsOn:
      machine.interrupts_on();
      break;
    case MachineCall::kService:
      machine.service();
      break;
  }
}
}  // namespace

MachineCall ForwardingMachine::pass(MachineCall call) {
  call.main_line = depth_ == 0;
  const bool shown = call.main_line || watched_.handlers;
  const uint8_t kind = calls(call.kind);
  if (shown && (watched_.before & kind)) before(call);
  // An interrupt that comes in while the call is on its way (around an access, at STI, while
  // the devices are served) makes its handler's calls through here again: no main line's.
  ++depth_;
  if (inner_) {
    dispatch(*inner_, call);
  } else if (call.kind == MachineCall::kIn) {
    call.value = kEmptyBus;
  }
  --depth_;
  if (shown && (watched_.after & kind)) after(call);
  return call;
}

}  // namespace zed::host
