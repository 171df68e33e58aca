// KEYS.COM file: takes every key waiting in the BIOS keyboard buffer and saves them, two bytes
// each (character, then scan code).
#include "tool.h"

namespace {
uint8_t keys[64];
}

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t count = 0;
  uint16_t key;
  while (count + 2u <= sizeof keys && key_waiting(key)) {
    take_key();
    keys[count++] = static_cast<uint8_t>(key);
    keys[count++] = static_cast<uint8_t>(key >> 8);
  }
  write_file(tail_word(0), keys, count);
  exit_program(0);
}
