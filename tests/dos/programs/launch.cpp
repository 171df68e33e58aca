// LAUNCH.COM: starts ZED.COM through DOS EXEC with the exact command tail held in TAIL.DAT
// (the shell would trim trailing blanks and take < > | itself), then exits with ZED's exit code.
#include "exec.h"
#include "tool.h"

namespace {
constexpr uint16_t kKeepParagraphs = 0x1000;  // this program's own 64 KiB
constexpr uint16_t kMaxTail = 126;

char tail[128];
const char kProgram[] = "ZED.COM";
const char kTailFile[] = "TAIL.DAT";
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  uint16_t handle = open_file(kTailFile);
  if (handle == 0) exit_program(1);
  uint16_t length = read_handle(handle, tail + 1, kMaxTail);
  close_handle(handle);
  tail[0] = static_cast<char>(length);
  tail[length + 1] = '\r';

  uint16_t ax = 0x4A00;  // resize our memory block
  asm volatile("int $0x21" : "+a"(ax) : "b"(kKeepParagraphs) : "cc", "memory");
  exit_program(static_cast<uint8_t>(run_program(kProgram, tail)));
}
