#include "platform/sim/pc.h"

#include "serial/uart_regs.h"

namespace zed::sim {

SimulatedPc::SimulatedPc(host::Clock& clock, Scenario scenario, ModemProfile profile)
    : Board(clock) {
  pic().write(i8259::DATA, kBiosPicMask);
  Uart8250::Setup setup = kDosModeSetup;
  if (scenario == Scenario::kCarrier) setup.mcr = kCallMcr;
  for (int i = 0; i < kComPorts; ++i) {
    modems_[i] = std::make_unique<Modem>(line::kFrame1200_8N1, profile);
    if (scenario == Scenario::kCarrier) modems_[i]->start_call(clock.now());
    uarts_[i] = std::make_unique<Uart8250>(clock, kComPortTable[i].base, kComPortTable[i].irq,
                                           *modems_[i], setup);
    plug(*uarts_[i]);
  }
  // The records start once the machine stands as the run finds it, so what the machine was
  // made with (a call's carrier, the UART's frame and MCR) reads as the state at the start,
  // even on a clock that moved on meanwhile.
  const host::Nanos started = clock.now();
  for (const std::unique_ptr<Modem>& modem : modems_) {
    modem->record().start(started);
    // The modem holds CTS and DSR up all along; the record says so once, at its start.
    modem->record().note(started, line::LineEvent::kCts, 1);
    modem->record().note(started, line::LineEvent::kDsr, 1);
  }
}

void SimulatedPc::uart_bases(uint16_t bases[kUartSlots]) const {
  static_assert(kComPorts == kUartSlots);
  for (int i = 0; i < kComPorts; ++i) bases[i] = kComPortTable[i].base;
}

int SimulatedPc::com_at(uint16_t base) {
  for (int i = 0; i < kComPorts; ++i) {
    if (kComPortTable[i].base == base) return i + 1;
  }
  return 0;
}

namespace {
// "1200 baud 8N1" and the like.
void describe(line::LineFrame frame, char* out, size_t size) {
  using namespace uart;
  const int bits = line::data_bits(frame.lcr);
  const char* stop = !(frame.lcr & LCR_STOP_BITS)    ? "1"
                     : bits == line::kFewestDataBits ? "1.5"
                                                     : "2";
  std::snprintf(out, size, "%u baud %d%c%s", BAUD_CLOCK / line::clocks_per_bit(frame.divisor), bits,
                line::parity_letter(frame.lcr), stop);
}
}  // namespace

void SimulatedPc::write_report(std::FILE* out, int com, bool ended_early, int irq,
                               host::Nanos key_ended_at, unsigned key_ended_pauses) const {
  const ComPort& port = kComPortTable[com - 1];
  if (irq == 0) irq = port.irq;
  char frame[32];
  describe(modem(com).frame(), frame, sizeof frame);
  // The IRQ is the one the program listened on; the card's own wiring follows when it differs
  // (ZED's names give COM3 and COM4 lines of their own, the board wires them as PC cards ship).
  char heading[160];
  int used = std::snprintf(heading, sizeof heading,
                           "The simulated modem on COM%d (0x%03X, IRQ %d), %s:", com, port.base,
                           irq, frame);
  if (irq != port.irq && used > 0 && static_cast<size_t>(used) < sizeof heading) {
    std::snprintf(heading + used, sizeof heading - static_cast<size_t>(used),
                  "\n  ZED listened on IRQ %d; the simulated PC wires this UART to IRQ %d", irq,
                  port.irq);
  }
  write_modem_report(out, modem(com), heading, ended_early, key_ended_at, key_ended_pauses);
}

void SimulatedPc::write_reports(std::FILE* out) const {
  bool any = false;
  for (int com = 1; com <= kComPorts; ++com) {
    if (!uart(com).written()) continue;
    write_report(out, com);
    any = true;
  }
  if (!any) std::fprintf(out, "No UART of the simulated PC was used: no modem saw anything.\n");
}

}  // namespace zed::sim
