// PROBE.COM [2] [S] file: saves what ZED must leave as it found on COM1 (or COM2): the port's
// interrupt vector (offset, segment), the 8259 mask, IER, LCR, MCR and the divisor (DLL, DLM).
// With S it first sets a state of its own that no default has (300 baud, 7E1, IER 0, the IRQ
// masked).
#include "tool.h"

namespace {
constexpr uint16_t kDivisor300Baud = 0x0180;
constexpr uint8_t kLine7E1 = 0x1A;  // 7 data bits, even parity, 1 stop bit

uint8_t record[10];

void set_distinct_state(tool::ComPort port) {
  using namespace tool;
  port_write(port.base + LCR, LCR_DLAB);
  port_write(port.base + DLL, kDivisor300Baud & 0xFF);
  port_write(port.base + DLM, kDivisor300Baud >> 8);
  port_write(port.base + LCR, kLine7E1);
  port_write(port.base + IER, 0);
  port_write(PIC_MASK, static_cast<uint8_t>(port_read(PIC_MASK) | port.irq_bit));
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t word = 0;
  const ComPort port = port_word(word);
  if (tail_word(word)[0] == 'S' && tail_word(word)[1] == 0) {
    set_distinct_state(port);
    ++word;
  }
  uint16_t offset, segment;
  get_vector(port.vector, offset, segment);
  record[0] = static_cast<uint8_t>(offset);
  record[1] = static_cast<uint8_t>(offset >> 8);
  record[2] = static_cast<uint8_t>(segment);
  record[3] = static_cast<uint8_t>(segment >> 8);
  record[4] = port_read(PIC_MASK);
  record[5] = port_read(port.base + IER);
  uint8_t lcr = port_read(port.base + LCR);
  record[6] = lcr;
  record[7] = port_read(port.base + MCR);
  port_write(port.base + LCR, static_cast<uint8_t>(lcr | LCR_DLAB));
  record[8] = port_read(port.base + DLL);
  record[9] = port_read(port.base + DLM);
  port_write(port.base + LCR, lcr);
  write_file(tail_word(word), record, sizeof record);
  exit_program(0);
}
