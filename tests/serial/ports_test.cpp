// The homes and the wait watch name the port the driver drives from the ports its main line
// touched. That holds only while the driver's set-up touches each register of its UART, the
// base's included, before any wait: these runs of the real driver check it, at the standard
// bases, off them, at a base whose registers wrap past 0xFFFF, and without a rate.
#include <gtest/gtest.h>

#include "platform/host/driver_ports.h"
#include "platform/host/machine.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

namespace {

using zed::host::DriverPorts;
using zed::host::MachineCall;

// The empty bus, noting what passes.
class Noting final : public zed::host::ForwardingMachine {
 public:
  Noting()
      : ForwardingMachine(
            nullptr,
            {0, zed::host::calls(MachineCall::kIn) | zed::host::calls(MachineCall::kOut), true}) {}

  DriverPorts ports;

 private:
  void after(const MachineCall& call) override { ports.note(call); }
};

struct OpenCase {
  const char* what;
  int16_t port;  // a port code or a base
  int16_t irq;
  int32_t baud;
  uint16_t base;
};

TEST(DriverPorts, TheUartTheDriverTookIsTheOneItsSetUpTouched) {
  const OpenCase cases[] = {
      {"COM2 by its code", 2, 0, 1200, 0x2F8},
      {"COM1 by its base", 0x3F8, 4, 1200, 0x3F8},
      {"a base among COM2's registers", 0x2F9, 3, 1200, 0x2F9},
      {"registers wrapping past FFFF", -1, 3, 1200, 0xFFFF},
      {"the line as found: no rate written", 0x2E8, 3, 0, 0x2E8},
      {"no interrupt line", 0x3E8, 0, 9600, 0x3E8},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Noting bus;
    zed::host::install_machine(&bus);
    zed::port_state_reset();
    EXPECT_EQ(bus.ports.base(), 0);
    zed::port_open(c.port, c.irq, 8, 0, c.baud, 0);
    EXPECT_EQ(bus.ports.base(), c.base);
    // The registers the driver waits on belong to that UART.
    for (uint16_t reg : {zed::uart::LSR, zed::uart::MSR}) {
      EXPECT_EQ(bus.ports.base_of(static_cast<uint16_t>(c.base + reg)), c.base) << reg;
    }
    zed::port_close();
    EXPECT_EQ(bus.ports.base(), c.base);
    zed::host::install_machine(nullptr);
  }
  zed::port_state_reset();
}

TEST(DriverPorts, AHandlersAccessesAndThe8259AreNoUarts) {
  DriverPorts ports;
  MachineCall handler_read{MachineCall::kIn, 0x3F8};
  handler_read.main_line = false;
  ports.note(handler_read);
  ports.note(MachineCall{MachineCall::kOut, zed::pic::PIC_MASK, 0xF7});
  EXPECT_EQ(ports.base(), 0);
  ports.note(MachineCall{MachineCall::kIn, 0x2FB});
  ports.note(MachineCall{MachineCall::kIn, 0x2F8});
  EXPECT_EQ(ports.base(), 0x2F8);
}

}  // namespace

// Called in carrier-watch mode 2 only, which these runs never use.
void zed::notify_host_event() {}
