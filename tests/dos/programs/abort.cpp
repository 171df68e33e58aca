// ABORT.COM E | F word | I word: stays resident in front of DOS (interrupt 21h) and strikes
// once, in the program that runs after it:
//   E       ends that program (function 4Ch, exit code 2) at its first DOS call while COM1's
//           receive interrupt is on, as DOS does after "Abort" without asking it;
//   F word  turns its first write of a text holding `word` into a critical error, asks INT 24h
//           as DOS does (a write, Fail, Retry and Ignore allowed) and does what the answer says;
//   I word  the same with Fail not allowed (Retry and Ignore).
// Each answer is kept in ANSWER.DAT (one byte: 0 Ignore, 1 Retry, 2 Abort, 3 Fail).
#include "tool.h"

// The hook: every register saved on the caller's stack, our segment and a stack of our own for
// zed_abort_decide, then one of four ways on: DOS as called, DOS asked to end the caller, or
// back to the caller with the write failed (CF, error 53h) or taken (AX = CX).
asm(R"(
    .pushsection .bss
    .balign 4
zed_abort_saved_stack:
    .skip 8
zed_abort_stack:
    .skip 512
zed_abort_stack_top:
    .popsection

    .pushsection .text
    .code16
zed_abort_hook:
    cmpb $0, %cs:zed_abort_armed
    jne 1f
    ljmpw *%cs:zed_abort_chain
1:  pushal
    pushw %ds
    pushw %es
    movw %sp, %bp
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ss:32(%bp), %ax
    movw %ax, zed_abort_call
    movw %ss:20(%bp), %ax
    movw %ax, zed_abort_call+2
    movw %ss:28(%bp), %ax
    movw %ax, zed_abort_call+4
    movw %ss:24(%bp), %ax
    movw %ax, zed_abort_call+6
    movw %ss:2(%bp), %ax
    movw %ax, zed_abort_call+8
    movl %esp, zed_abort_saved_stack
    movw %ss, zed_abort_saved_stack+4
    movw %cs, %ax
    movw %ax, %ss
    movl $zed_abort_stack_top, %esp
    cld
    calll zed_abort_decide
    lssl zed_abort_saved_stack, %esp
    movw %sp, %bp
    movb zed_abort_action, %al
    cmpb $1, %al
    jne 2f
    movw $0x4C02, %ss:32(%bp)
    jmp 5f
2:  cmpb $2, %al
    jne 3f
    movw $0x0053, %ss:32(%bp)
    orw $1, %ss:40(%bp)
    jmp 4f
3:  cmpb $3, %al
    jne 5f
    movw %ss:28(%bp), %ax
    movw %ax, %ss:32(%bp)
    andw $0xFFFE, %ss:40(%bp)
4:  popw %es
    popw %ds
    popal
    iretw
5:  popw %es
    popw %ds
    popal
    ljmpw *%cs:zed_abort_chain
    .code16gcc
    .popsection
)");

extern "C" {
void zed_abort_hook();
__attribute__((used)) uint8_t zed_abort_armed;
__attribute__((used)) uint8_t zed_abort_action;
__attribute__((used)) uint16_t zed_abort_call[5];   // the caller's AX, BX, CX, DX and DS
__attribute__((used)) uint16_t zed_abort_chain[2];  // DOS's own entry: offset, segment
extern char zed_bss_end[];
}

namespace {
enum Action : uint8_t { kOn, kEndCaller, kFailed, kTaken };
constexpr uint8_t kWriteHandle = 0x40;
constexpr uint8_t kIgnore = 0, kAbort = 2, kFail = 3;
constexpr uint8_t kWriteFailRetryIgnore = 0x39;  // INT 24h AH: a write; Fail, Retry, Ignore
constexpr uint8_t kWriteRetryIgnore = 0x31;

char mode;
char word[32];
uint16_t word_length;

bool holds_word(uint16_t segment, uint16_t offset, uint16_t count) {
  for (uint16_t i = 0; i + word_length <= count; ++i) {
    uint16_t k = 0;
    while (k < word_length && zed::dos::peek8(segment, static_cast<uint16_t>(offset + i + k)) ==
                                  static_cast<uint8_t>(word[k])) {
      ++k;
    }
    if (k == word_length) return true;
  }
  return false;
}

uint8_t ask_int24(uint8_t allowed) {
  uint16_t ax = static_cast<uint16_t>(allowed << 8 | 2);                // drive C
  asm volatile("int $0x24" : "+a"(ax) : "D"(0x0002) : "cc", "memory");  // error: not ready
  return static_cast<uint8_t>(ax);
}
}  // namespace

extern "C" __attribute__((used)) void zed_abort_decide() {
  using namespace tool;
  const uint16_t ax = zed_abort_call[0], bx = zed_abort_call[1], cx = zed_abort_call[2];
  const uint16_t dx = zed_abort_call[3], ds = zed_abort_call[4];
  zed_abort_action = kOn;
  if (mode == 'E') {
    if (!(port_read(kCom1.base + IER) & IER_ERBFI)) return;
    zed_abort_armed = 0;
    zed_abort_action = kEndCaller;
    return;
  }
  if ((ax >> 8) != kWriteHandle || bx != zed::dos::kStdout || !holds_word(ds, dx, cx)) return;
  zed_abort_armed = 0;
  const uint8_t answer = ask_int24(mode == 'F' ? kWriteFailRetryIgnore : kWriteRetryIgnore);
  write_file("ANSWER.DAT", &answer, 1);
  zed_abort_action = answer == kFail     ? kFailed
                     : answer == kIgnore ? kTaken
                     : answer == kAbort  ? kEndCaller
                                         : kOn;  // Retry: the write goes to DOS
}

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  mode = tail_word(0)[0];
  const char* w = tail_word(1);
  while (w[word_length] != 0 && word_length + 1u < sizeof word) {
    word[word_length] = w[word_length];
    ++word_length;
  }
  constexpr uint8_t kDos = 0x21;
  get_vector(kDos, zed_abort_chain[0], zed_abort_chain[1]);
  zed_abort_armed = 1;
  set_vector(kDos, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(zed_abort_hook)),
             code_segment());
  uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(zed_bss_end) + 15) >> 4);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}
