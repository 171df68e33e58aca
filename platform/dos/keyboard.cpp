// platform/console.h on DOS, keyboard and timer side: keys from the BIOS (or, when standard
// input is not the console, bytes through DOS), pauses on the BIOS tick count.
#include "platform/console.h"
#include "platform/dos/console_state.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/pause.h"
#include "platform/dos/stuck_watch.h"

namespace zed {

using dos::console;

namespace {
constexpr uint8_t kExtendedKey = 0x00;  // function, cursor and Alt keys: 0, then the scan code
constexpr uint8_t kEnhancedKey = 0xE0;  // the same from the keys of the enhanced keyboard
constexpr uint16_t kBreakKey = 0x0000;  // what the BIOS leaves in the buffer for Ctrl-Break
constexpr char kCtrlC = 3;

// The key poll_key handed out last, valid until the next poll.
char key_text[2];

Text one_key(uint8_t first, uint8_t second, uint16_t length) {
  key_text[0] = static_cast<char>(first);
  key_text[1] = static_cast<char>(second);
  return Text{key_text, length};
}

Text keyboard_key() {
  uint16_t key;
  if (dos::key_waiting(key)) {
    dos::take_key();
    uint8_t ch = static_cast<uint8_t>(key);
    uint8_t scan = static_cast<uint8_t>(key >> 8);
    if (key == kBreakKey) {
      zed_break_pending = 0;
      return one_key(0, 0, 2);
    }
    if (ch == kExtendedKey || (ch == kEnhancedKey && scan != 0)) return one_key(0, scan, 2);
    return one_key(ch, 0, 1);
  }
  if (zed_break_pending) {
    zed_break_pending = 0;
    return one_key(0, 0, 2);
  }
  if (zed_ctrl_c_pending) {
    // DOS took the Ctrl-C from the buffer itself and told us through vector 0x23.
    zed_ctrl_c_pending = 0;
    return one_key(kCtrlC, 0, 1);
  }
  return Text{key_text, 0};
}

bool key_pressed(uint16_t shift_state) {
  uint16_t key;
  return dos::key_waiting(key) || zed_break_pending || zed_ctrl_c_pending ||
         dos::peek16(dos::kBiosDataSegment, dos::kShiftFlagsOffset) != shift_state;
}
}  // namespace

Text poll_key() {
  dos::service_keys();
  dos::stuck_watch.restart();
  if (console.keyboard) return keyboard_key();
  uint8_t byte;
  if (dos::read_handle(dos::kStdin, &byte, 1) == 0) terminate();
  return one_key(byte, 0, 1);
}

void wait_seconds(int32_t n) {
  dos::service_keys();
  dos::stuck_watch.restart();
  const uint32_t ticks = dos::pause_ticks(n);
  if (ticks == 0) return;
  uint32_t start = dos::bios_ticks();
  uint16_t shift_state = dos::peek16(dos::kBiosDataSegment, dos::kShiftFlagsOffset);
  for (;;) {
    if (key_pressed(shift_state)) return;
    if (dos::ticks_since(start, dos::bios_ticks()) >= ticks) return;
    dos::idle();
  }
}

}  // namespace zed
