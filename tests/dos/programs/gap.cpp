// GAP.COM paragraphs file: runs NOP.COM and then ZED.COM COM1 in a hole of free memory that
// leaves each a block of the given size (hexadecimal paragraphs), with the rest of memory in a
// block of ours filled with a pattern, and writes to `file` what each run changed there and
// whether the chain of memory blocks still ends in its 'Z' block:
//     NOP <exit code> <changed paragraphs>
//     ZED <exit code> <changed paragraphs>
//     CHAIN Z | CHAIN BROKEN
// Exit codes are decimal, R and a DOS error code when DOS would not load the program; the
// paragraphs are hexadecimal, counted from the start of the filled block. DOS loads each program
// into the largest free block, the hole, behind a copy of our environment and the program's
// name; GAP, NOP and ZED have names of one length, so each copy takes the room ours takes.
#include "exec.h"
#include "tool.h"

namespace {
constexpr uint16_t kKeepParagraphs = 0x1000;  // this program's own 64 KiB
// A program in the hole reaches at most 64 KiB from its prefix, so only that much of the block
// above it is filled and compared.
constexpr uint16_t kWatchParagraphs = 0x1000;
constexpr uint8_t kPattern = 0xA5;
constexpr uint16_t kMaxListed = 32;

const char kNop[] = "NOP.COM";
const char kZed[] = "ZED.COM";
const char kZedTail[] = "\x05 COM1\r";
const char kNoTail[] = "\x00\r";

char report[512];
uint16_t report_length;

void put(const char* text) {
  while (*text && report_length < sizeof report) report[report_length++] = *text++;
}

void put_hex(uint16_t value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) {
    char c[2] = {digits[--n], 0};
    put(c);
  }
}

void put_decimal(uint16_t value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    char c[2] = {digits[--n], 0};
    put(c);
  }
}

uint16_t parse_hex(const char* text) {
  uint16_t value = 0;
  for (; *text; ++text) {
    char c = *text;
    uint16_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

// Function 48h: the segment of a new block, 0 when there is no room (then `paragraphs` becomes
// the largest block there is).
uint16_t allocate(uint16_t& paragraphs) {
  uint16_t ax = 0x4800;
  uint16_t bx = paragraphs;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
  if (failed) {
    paragraphs = bx;
    return 0;
  }
  return ax;
}

void free_block(uint16_t segment) {
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(segment)
               : "cc", "memory");
}

void fill(uint16_t segment, uint16_t paragraphs) {
  for (uint16_t p = 0; p < paragraphs; ++p) {
    uint16_t count = 16;
    uint16_t di = 0;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosb\n\tpopw %%es"
                 : "+c"(count), "+D"(di)
                 : "r"(static_cast<uint16_t>(segment + p)), "a"(kPattern)
                 : "memory");
  }
}

void put_changes(uint16_t segment, uint16_t paragraphs) {
  uint16_t listed = 0;
  const uint32_t pattern = 0x01010101u * kPattern;
  for (uint16_t p = 0; p < paragraphs; ++p) {
    bool changed = false;
    for (uint16_t offset = 0; offset < 16; offset += 4) {
      changed = changed || tool::peek32(static_cast<uint16_t>(segment + p), offset) != pattern;
    }
    if (!changed) continue;
    if (listed++ == kMaxListed) {
      put(" ...");
      return;
    }
    put(" ");
    put_hex(p);
  }
}

void put_run(const char* label, uint16_t code) {
  put(label);
  put(" ");
  if (code >= 0x100) put("R");
  put_decimal(static_cast<uint8_t>(code));
}

// The first memory control block: the word before DOS's list of lists.
uint16_t first_mcb() {
  uint16_t ax = 0x5200;
  uint16_t list_segment, list_offset;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w0\n\tpopw %%es"
               : "=r"(list_segment), "=b"(list_offset), "+a"(ax)
               :
               : "cc", "memory");
  return tool::peek16(list_segment, static_cast<uint16_t>(list_offset - 2));
}

// From the first memory control block to the one marked 'Z', every block on the way marked 'M'.
bool chain_ends_properly() {
  uint16_t mcb = first_mcb();
  for (uint16_t steps = 0; steps < 1000; ++steps) {
    uint8_t mark = tool::peek8(mcb, 0);
    if (mark == 'Z') return true;
    if (mark != 'M') return false;
    mcb = static_cast<uint16_t>(mcb + tool::peek16(mcb, 3) + 1);
  }
  return false;
}
}  // namespace

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  using namespace tool;
  // The environment copy, its block's control block, then the program's block.
  const uint16_t environment = peek16(code_segment(), 0x2C);
  const uint16_t environment_size = peek16(static_cast<uint16_t>(environment - 1), 3);
  uint16_t hole_size = static_cast<uint16_t>(parse_hex(tail_word(0)) + environment_size + 1);
  uint16_t ax = 0x4A00;  // resize our memory block
  asm volatile("int $0x21" : "+a"(ax) : "b"(kKeepParagraphs) : "cc", "memory");

  uint16_t size = hole_size;
  const uint16_t hole = allocate(size);
  if (hole == 0) exit_program(1);
  size = 0xFFFF;
  allocate(size);
  const uint16_t rest = allocate(size);
  if (rest == 0) exit_program(1);
  const uint16_t watched = size < kWatchParagraphs ? size : kWatchParagraphs;
  free_block(hole);

  fill(rest, watched);
  put_run("NOP", run_program(kNop, kNoTail));
  put_changes(rest, watched);
  put("\r\n");

  fill(rest, watched);
  put_run("ZED", run_program(kZed, kZedTail));
  put_changes(rest, watched);
  put("\r\n");

  const bool chain = chain_ends_properly();
  put(chain ? "CHAIN Z\r\n" : "CHAIN BROKEN\r\n");
  write_file(tail_word(1), report, report_length);
  if (!chain) exit_program(1);
  free_block(rest);
  exit_program(0);
}
