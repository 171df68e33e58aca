// The simulated PC as the zed program and the whole-program tests use it: the system board
// with a UART at each of the four standard base addresses and a modem on each line.
//
//   COM1 0x3F8 IRQ 4    COM2 0x2F8 IRQ 3    COM3 0x3E8 IRQ 4    COM4 0x2E8 IRQ 3
//
// Every UART starts as a DOS mode command would leave it (9600 baud 8N1, interrupts off, the
// modem control pins low); every modem at 1200 baud 8N1, on hook; the 8259 as the BIOS set it
// up. Any other address is an empty bus and reads 0xFF, so a program that looks for a UART
// there finds a carrier in the MSR.
//
//   host::VirtualClock clock;
//   sim::SimulatedPc pc(clock, sim::Scenario::kIdle);
//   host::install_machine(&pc);
//   ... run the program ...
//   pc.modem(2).received()          // "ATH1\r\n"
//   pc.write_report(stderr, 2);
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/sim/board.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart8250.h"
#include "serial/port.h"

namespace zed::sim {

enum class Scenario {
  kIdle,     // no call: DCD low, the UARTs' MCR 0
  kCarrier,  // in a call: DCD up, each UART's MCR holding DTR, RTS and OUT2 (0x0B), as the
             // program that placed the call left it
};

// COM1..COM4, index 0..3: the driver's own table of standard ports (serial/port.h).
using ComPort = zed::ComPort;
constexpr int kComPorts = kComPortCodes;
inline constexpr const ComPort (&kComPortTable)[kComPorts] = com_port_table;

// The registers as the machine starts with them.
constexpr Uart8250::Setup kDosModeSetup{0x03, 12, 0x00, 0x00};  // 9600 8N1
constexpr uint8_t kCallMcr = 0x0B;                              // DTR, RTS, OUT2
// The 8259 mask as the BIOS leaves it: timer, keyboard, cascade and floppy open.
constexpr uint8_t kBiosPicMask = 0xB8;

class SimulatedPc final : public Board {
 public:
  SimulatedPc(host::Clock& clock, Scenario scenario, ModemProfile profile = ModemProfile::kHayes);

  // com 1..4.
  Modem& modem(int com) { return *modems_[com - 1]; }
  const Modem& modem(int com) const { return *modems_[com - 1]; }
  Uart8250& uart(int com) { return *uarts_[com - 1]; }
  const Uart8250& uart(int com) const { return *uarts_[com - 1]; }
  // The port the driver opens at this base address, 0 when no UART sits there.
  static int com_at(uint16_t base);
  // Its four UARTs, at the standard addresses.
  void uart_bases(uint16_t bases[kUartSlots]) const override;

  // A short account of what the modem on that port saw, for a person to read.
  // `ended_early`: the run did not end on one of its own roads (a failure ended it). `irq` is
  // the line the program listened on (0: the one the UART is wired to).
  // `key_ended_at` and `key_ended_pauses` as line::AccountWords has them.
  void write_report(std::FILE* out, int com, bool ended_early = false, int irq = 0,
                    host::Nanos key_ended_at = host::kNever, unsigned key_ended_pauses = 0) const;
  // The account of every port whose UART a program wrote to; a line saying so when it wrote
  // to none (an address where no UART sits). What the zed program prints after a run.
  void write_reports(std::FILE* out) const;

 private:
  std::unique_ptr<Modem> modems_[kComPorts];
  std::unique_ptr<Uart8250> uarts_[kComPorts];
};

// The same account for any modem, under a heading of the caller's.
void write_modem_report(std::FILE* out, const Modem& modem, const char* heading,
                        bool ended_early = false, host::Nanos key_ended_at = host::kNever,
                        unsigned key_ended_pauses = 0);
// "off hook (line busy)", "on hook, carrier up": the account's last words.
std::string modem_end_state(const Modem& modem);

}  // namespace zed::sim
