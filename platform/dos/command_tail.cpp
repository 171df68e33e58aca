// The command tail from the program segment prefix: its length at 0x80, the text from 0x81.
#include "platform/console.h"

// The prefix sits at offset 0 of the program's one segment; the linker script names it.
extern "C" char zed_psp[256];

namespace zed {

namespace {
constexpr uint16_t kTailLength = 0x80;
constexpr uint16_t kTailText = 0x81;
constexpr uint16_t kMaxTail = 127;
}  // namespace

CommandTail command_tail() {
  uint16_t length = static_cast<uint8_t>(zed_psp[kTailLength]);
  if (length > kMaxTail) length = kMaxTail;
  return CommandTail{zed_psp + kTailText, length};
}

}  // namespace zed
