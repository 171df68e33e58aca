#include "exec.h"

#include "tool.h"

namespace {
constexpr uint16_t kFcb1 = 0x5C;  // the two file control blocks of our prefix
constexpr uint16_t kFcb2 = 0x6C;

struct ExecBlock {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

ExecBlock block;
}  // namespace

// EXEC may leave no register but CS:IP as it was, so SS:ESP is kept in code-segment memory.
extern "C" {
__attribute__((used)) uint32_t zed_exec_saved_esp;
}

uint16_t tool::run_program(const char* name, const char* tail) {
  uint16_t cs = code_segment();
  block = ExecBlock{
      0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(tail)), cs, kFcb1, cs, kFcb2, cs};
  uint16_t ax = 0x4B00;  // load and run
  bool refused;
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
      : "+a"(ax), "=@ccc"(refused)
      : "d"(name), "b"(&block)
      : "ecx", "esi", "edi", "memory");
  if (refused) return static_cast<uint16_t>(0x100 | (ax & 0xFF));
  ax = 0x4D00;  // the child's exit code
  asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "edx", "cc", "memory");
  return static_cast<uint8_t>(ax);
}
