// POKE.COM P port value | U n: sets a state an earlier program may have left for the one after
// it. P writes a byte (both in hexadecimal) to an I/O port: "P 3FC 10" leaves COM1's UART in
// loopback. U takes COM n out of the BIOS's table of serial ports (its word at 0040:0000 made
// 0), as a BIOS that never found the card leaves it.
#include "tool.h"

namespace {
uint16_t hex(const char* text) {
  uint16_t value = 0;
  for (; *text; ++text) {
    const char c = *text;
    const uint16_t digit = c >= '0' && c <= '9'   ? c - '0'
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                  : 0;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  const char what = tail_word(0)[0];
  if (what == 'P') {
    const uint16_t port = hex(tail_word(1));
    port_write(port, static_cast<uint8_t>(hex(tail_word(2))));
  } else if (what == 'U') {
    const uint16_t n = hex(tail_word(1));
    if (n >= 1 && n <= 4) poke16(kBiosDataSegment, static_cast<uint16_t>((n - 1) * 2), uint16_t{0});
  } else {
    exit_program(1);
  }
  exit_program(0);
}
