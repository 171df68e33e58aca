#include "platform/sim/pc.h"

#include "platform/sim/uart8250_regs.h"

namespace zed::sim {

SimulatedPc::SimulatedPc(host::Clock& clock, Scenario scenario) : Board(clock) {
  pic().write(i8259::DATA, kBiosPicMask);
  Uart8250::Setup setup = kDosModeSetup;
  if (scenario == Scenario::kCarrier) setup.mcr = kCallMcr;
  for (int i = 0; i < kComPorts; ++i) {
    modems_[i] = std::make_unique<Modem>();
    if (scenario == Scenario::kCarrier) modems_[i]->start_call(clock.now());
    uarts_[i] = std::make_unique<Uart8250>(clock, kComPortTable[i].base, kComPortTable[i].irq,
                                           *modems_[i], setup);
    plug(*uarts_[i]);
  }
}

int SimulatedPc::com_at(uint16_t base) {
  for (int i = 0; i < kComPorts; ++i) {
    if (kComPortTable[i].base == base) return i + 1;
  }
  return 0;
}

void SimulatedPc::write_report(std::FILE* out, int com) const {
  const ComPort& port = kComPortTable[com - 1];
  char heading[96];
  std::snprintf(heading, sizeof heading, "The modem on COM%d (0x%03X, IRQ %d), %u baud:", com,
                port.base, port.irq, 115200u / modem(com).frame().divisor);
  write_modem_report(out, modem(com), heading);
}

}  // namespace zed::sim
