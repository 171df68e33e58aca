// What the small DOS programs around the DOSBox runs share: the serial ports (the driver's table
// and register names), tick waits, the command tail and writing a file.
#pragma once

#include <stdint.h>

#include "platform/dos/dos_calls.h"
#include "serial/port.h"
#include "serial/uart_regs.h"

// The program segment prefix, at offset 0 of the segment (named by the linker script).
extern "C" char zed_psp[256];

namespace tool {

using namespace zed::dos;
using namespace zed::uart;
using zed::pic::PIC_MASK;

// A standard port of the driver's table (serial/port.h), with its IRQ's vector and mask bit.
struct ComPort {
  uint16_t base;
  uint8_t vector;
  uint8_t irq_bit;  // in the 8259 mask
};
constexpr ComPort com_port(int code) {
  const zed::ComPort& port = zed::com_port_table[code - 1];
  return {port.base, static_cast<uint8_t>(zed::pic::FIRST_VECTOR + port.irq),
          static_cast<uint8_t>(1u << port.irq)};
}
constexpr ComPort kCom1 = com_port(1);
constexpr ComPort kCom2 = com_port(2);

inline void wait_ticks(uint32_t ticks) {
  uint32_t start = bios_ticks();
  while (bios_ticks() - start < ticks) idle();
}

// The first word of the command tail, as a NUL-ended name; skips `skip` words before it.
inline const char* tail_word(uint16_t skip) {
  static char word[64];
  uint8_t length = static_cast<uint8_t>(zed_psp[0x80]);
  const char* p = zed_psp + 0x81;
  const char* end = p + (length > 126 ? 126 : length);
  for (;;) {
    while (p < end && *p == ' ') ++p;
    uint16_t n = 0;
    while (p < end && *p != ' ' && *p != '\r' && n + 1u < sizeof word) word[n++] = *p++;
    word[n] = 0;
    if (skip-- == 0) return word;
  }
}

// COM2 when the tail's word at `word` is "2" (and then the next word is the one after it),
// else COM1.
inline ComPort port_word(uint16_t& word) {
  const char* w = tail_word(word);
  if (w[0] == '2' && w[1] == 0) {
    ++word;
    return kCom2;
  }
  return kCom1;
}

inline void write_file(const char* name, const void* bytes, uint16_t count) {
  uint16_t handle = create_file(name);
  if (handle == 0) exit_program(1);
  write_handle(handle, bytes, count);
  close_handle(handle);
}

}  // namespace tool
