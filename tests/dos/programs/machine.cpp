// MACHINE.COM file: saves what ZED must never change on the PC it runs on: the vectors of both
// interrupt controllers' lines (08h to 0Fh and 70h to 77h, offset and segment each), both 8259
// masks, the timer's tick period (the highest count that channel 0 of the 8253 shows over
// three BIOS ticks: FFFF or near it for the BIOS's 18.2 ticks a second) and the keyboard
// controller's status (a byte left in its output buffer is a keyboard nobody reads).
#include "tool.h"

namespace {
constexpr uint8_t kMasterVectors = 0x08;
constexpr uint8_t kSlaveVectors = 0x70;
constexpr uint8_t kLines = 8;
constexpr uint8_t kVectorBases[] = {kMasterVectors, kSlaveVectors};
constexpr uint16_t kSlaveImr = 0xA1;
constexpr uint16_t kTimerCounter0 = 0x40;
constexpr uint16_t kTimerControl = 0x43;
constexpr uint8_t kLatchCounter0 = 0x00;
constexpr uint32_t kSampleTicks = 3;
constexpr uint16_t kKeyboardStatus = 0x64;

// 16 vectors of 4 bytes, the two masks, the highest count (low byte first), the keyboard
// controller's status.
uint8_t record[2 * kLines * 4 + 2 + 2 + 1];

uint16_t timer_count() {
  using namespace tool;
  port_write(kTimerControl, kLatchCounter0);
  const uint8_t low = port_read(kTimerCounter0);
  return static_cast<uint16_t>(low | port_read(kTimerCounter0) << 8);
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t at = 0;
  for (uint8_t base : kVectorBases) {
    for (uint8_t line = 0; line < kLines; ++line) {
      uint16_t offset, segment;
      get_vector(static_cast<uint8_t>(base + line), offset, segment);
      record[at++] = static_cast<uint8_t>(offset);
      record[at++] = static_cast<uint8_t>(offset >> 8);
      record[at++] = static_cast<uint8_t>(segment);
      record[at++] = static_cast<uint8_t>(segment >> 8);
    }
  }
  record[at++] = port_read(PIC_MASK);
  record[at++] = port_read(kSlaveImr);
  uint16_t highest = 0;
  const uint32_t start = bios_ticks();
  while (bios_ticks() - start < kSampleTicks) {
    const uint16_t count = timer_count();
    if (count > highest) highest = count;
  }
  record[at++] = static_cast<uint8_t>(highest);
  record[at++] = static_cast<uint8_t>(highest >> 8);
  record[at++] = port_read(kKeyboardStatus);
  write_file(tail_word(0), record, sizeof record);
  exit_program(0);
}
