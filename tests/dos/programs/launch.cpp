// LAUNCH.COM: starts ZED.COM through DOS EXEC with the exact command tail held in TAIL.DAT
// (the shell would trim trailing blanks and take < > | itself), then exits with ZED's exit code.
#include "tool.h"

namespace {
constexpr uint16_t kKeepParagraphs = 0x1000;  // this program's own 64 KiB
constexpr uint16_t kFcb1 = 0x5C;              // the two file control blocks of our prefix
constexpr uint16_t kFcb2 = 0x6C;
constexpr uint16_t kMaxTail = 126;

struct ExecBlock {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

char tail[128];
ExecBlock block;
const char kProgram[] = "ZED.COM";
const char kTailFile[] = "TAIL.DAT";
}  // namespace

// EXEC may leave no register but CS:IP as it was, so SS:ESP is kept in code-segment memory.
extern "C" {
__attribute__((used)) uint32_t zed_exec_saved_esp;
}

extern "C" [[noreturn]] void zed_dos_start() {
  using namespace tool;
  uint16_t handle = open_file(kTailFile);
  if (handle == 0) exit_program(1);
  uint16_t length = read_handle(handle, tail + 1, kMaxTail);
  close_handle(handle);
  tail[0] = static_cast<char>(length);
  tail[length + 1] = '\r';

  uint16_t cs = code_segment();
  block = ExecBlock{
      0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tail)), cs, kFcb1, cs, kFcb2, cs};

  uint16_t ax = 0x4A00;  // resize our memory block
  asm volatile("int $0x21" : "+a"(ax) : "b"(kKeepParagraphs) : "cc", "memory");

  ax = 0x4B00;  // load and run
  asm volatile(
      "pushl %%ebp\n\t"
      "movl %%esp, %%cs:zed_exec_saved_esp\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%dx\n\t"
      "movw %%dx, %%ss\n\t"
      "movl %%cs:zed_exec_saved_esp, %%esp\n\t"
      "movw %%dx, %%ds\n\t"
      "movw %%dx, %%es\n\t"
      "cld\n\t"
      "popl %%ebp"
      : "+a"(ax)
      : "d"(kProgram), "b"(&block)
      : "ecx", "esi", "edi", "cc", "memory");
  ax = 0x4D00;  // the child's exit code
  asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "edx", "cc", "memory");
  exit_program(static_cast<uint8_t>(ax));
}
