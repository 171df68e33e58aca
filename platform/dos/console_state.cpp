// Console start and restore on DOS.
#include "platform/dos/console_state.h"

#include "platform/dos/dos_calls.h"

// Both handlers only leave a request for poll_key: Ctrl-C and Ctrl-Break never stop ZED.
asm(R"(
    .pushsection .text
    .code16
zed_break_handler:
    movb $1, %cs:zed_break_pending
    iretw
zed_ctrl_c_handler:
    movb $1, %cs:zed_ctrl_c_pending
    iretw
# A critical error (a write to a full or missing disk, a printer that is off): Fail where the
# error allows it, else Ignore; never Abort, which would end ZED with the port open. DOS before
# 3.1 knows no Fail and no bits that allow it.
zed_critical_handler:
    movb $0, %al
    testb $0x08, %ah
    jz 1f
    testb $1, %cs:zed_fail_known
    jz 1f
    movb $3, %al
1:  iretw
    .code16gcc
    .popsection
)");

extern "C" void zed_break_handler();
extern "C" void zed_ctrl_c_handler();
extern "C" void zed_critical_handler();
volatile uint8_t zed_break_pending;
volatile uint8_t zed_ctrl_c_pending;
// Set at start when the DOS version knows the Fail answer.
extern "C" {
__attribute__((used)) uint8_t zed_fail_known;
}

namespace zed::dos {

namespace {
// Ctrl-Break, Ctrl-C and critical error, in the order of ConsoleState::saved_vectors.
constexpr uint8_t kVectors[kConsoleVectors] = {0x1B, 0x23, 0x24};
void (*const kHandlers[kConsoleVectors])() = {zed_break_handler, zed_ctrl_c_handler,
                                              zed_critical_handler};
constexpr uint16_t kFirstVersionWithFail = 0x030A;  // DOS 3.10
constexpr uint8_t kMonochromeMode = 7;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kHiddenCursor = 0x2000;  // start line with bit 5: no cursor drawn
constexpr uint8_t kStartAttribute = 0x07;   // light grey on black
constexpr uint8_t kCtrlC = 3;

}  // namespace

// All zero until console_start fills it. Drawing earlier would write into segment 0, where the
// interrupt vectors are, and console_restore would install null vectors.
ConsoleState console;

void console_start() {
  console.screen =
      (device_info(kStdout) & (kInfoDevice | kInfoConsoleOut)) == (kInfoDevice | kInfoConsoleOut);
  console.keyboard =
      (device_info(kStdin) & (kInfoDevice | kInfoConsoleIn)) == (kInfoDevice | kInfoConsoleIn);

  VideoMode mode = video_mode();
  console.video_segment = mode.mode == kMonochromeMode ? kMonochromeSegment : kColourSegment;
  console.page = mode.page;
  console.page_start = peek16(kBiosDataSegment, kPageOffsetOffset);
  uint16_t position;
  read_cursor(mode.page, console.cursor_shape, position);
  console.row = static_cast<int16_t>((position >> 8) + 1);
  console.col = static_cast<int16_t>((position & 0xFF) + 1);
  console.attribute = kStartAttribute;

  zed_fail_known = dos_version() >= kFirstVersionWithFail;
  for (uint16_t i = 0; i < kConsoleVectors; ++i) {
    FarAddress& saved = console.saved_vectors[i];
    get_vector(kVectors[i], saved.offset, saved.segment);
    set_vector(kVectors[i], static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kHandlers[i])),
               code_segment());
  }
  take_terminate_address();
  set_cursor_shape(kHiddenCursor);
}

void console_restore() {
  give_back_terminate_address();
  if (console.screen || console.shown) {
    set_cursor_position(console.page, static_cast<uint8_t>(console.row - 1),
                        static_cast<uint8_t>(console.col - 1));
  }
  set_cursor_shape(console.cursor_shape);
  for (uint16_t i = 0; i < kConsoleVectors; ++i) {
    set_vector(kVectors[i], console.saved_vectors[i].offset, console.saved_vectors[i].segment);
  }
}

void service_keys() {
  if (!console.keyboard) return;
  // A Ctrl-C at the head of the buffer is poll_key's: DOS would take it and echo "^C".
  uint16_t key;
  // The low byte of a BIOS key is its character: Ctrl-C arrives as 0x2E03, and the low byte 3
  // matches.
  if (key_waiting(key) && static_cast<uint8_t>(key) == kCtrlC) return;
  check_keyboard_status();
}

}  // namespace zed::dos
