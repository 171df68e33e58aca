// PROBE.COM [S] file: saves what ZED must leave as it found: COM1's interrupt vector (offset,
// segment), the 8259 mask, IER, LCR, MCR and the divisor (DLL, DLM). With S it first
// sets a state of its own that no default has (300 baud, 7E1, IER 0, IRQ 4 masked).
#include "tool.h"

namespace {
uint8_t record[10];

void set_distinct_state() {
  using namespace tool;
  port_write(LCR, LCR_DLAB);
  port_write(DLL, 0x80);
  port_write(DLM, 0x01);
  port_write(LCR, 0x1A);
  port_write(IER, 0);
  port_write(PIC_IMR, static_cast<uint8_t>(port_read(PIC_IMR) | kIrq4Bit));
}
}  // namespace

extern "C" [[noreturn]] void zed_dos_start() {
  using namespace tool;
  uint16_t skip = 0;
  if (tail_word(0)[0] == 'S' && tail_word(0)[1] == 0) {
    set_distinct_state();
    skip = 1;
  }
  uint16_t offset, segment;
  get_vector(kCom1Vector, offset, segment);
  record[0] = static_cast<uint8_t>(offset);
  record[1] = static_cast<uint8_t>(offset >> 8);
  record[2] = static_cast<uint8_t>(segment);
  record[3] = static_cast<uint8_t>(segment >> 8);
  record[4] = port_read(PIC_IMR);
  record[5] = port_read(IER);
  uint8_t lcr = port_read(LCR);
  record[6] = lcr;
  record[7] = port_read(MCR);
  port_write(LCR, static_cast<uint8_t>(lcr | LCR_DLAB));
  record[8] = port_read(DLL);
  record[9] = port_read(DLM);
  port_write(LCR, lcr);
  write_file(tail_word(skip), record, sizeof record);
  exit_program(0);
}
