// VECTORS.COM file: saves the vectors ZED takes or DOS sets for it (0Bh and 0Ch, COM2's and
// COM1's; 1Bh Ctrl-Break; 22h terminate; 23h Ctrl-C; 24h critical error), offset and segment
// each, and the 8259's mask.
#include "tool.h"

namespace {
constexpr uint8_t kVectors[] = {0x0B, 0x0C, 0x1B, 0x22, 0x23, 0x24};
uint8_t record[sizeof kVectors * 4 + 1];
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t at = 0;
  for (uint8_t vector : kVectors) {
    uint16_t offset, segment;
    get_vector(vector, offset, segment);
    record[at++] = static_cast<uint8_t>(offset);
    record[at++] = static_cast<uint8_t>(offset >> 8);
    record[at++] = static_cast<uint8_t>(segment);
    record[at++] = static_cast<uint8_t>(segment >> 8);
  }
  record[at] = port_read(PIC_MASK);
  write_file(tail_word(0), record, sizeof record);
  exit_program(0);
}
