#include "code_8086.h"

#include <cstdio>

namespace zed::dos_check {

namespace {

// What an 8086 does not know: size prefixes, the two-byte opcode escape, and the 186's
// additions (PUSHA/POPA, BOUND, PUSH and IMUL with an immediate, INS/OUTS, shifts by an
// immediate count, ENTER/LEAVE).
bool later_than_8086(uint8_t op) {
  return op == 0x66 || op == 0x67 || op == 0x0F || (op >= 0x60 && op <= 0x62) ||
         (op >= 0x68 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9;
}

// The length of one of the start-up's 8086 forms at bytes[0]; 0 when it is none of them.
// ModR/M forms are register to register only (mod 11).
size_t length_of(const uint8_t* bytes, size_t left) {
  const uint8_t op = bytes[0];
  const bool register_form = left >= 2 && (bytes[1] & 0xC0) == 0xC0;
  if ((op >= 0x50 && op <= 0x5F) || op == 0x9C || op == 0x9D || (op >= 0xF8 && op <= 0xFD) ||
      op == 0x90 || op == 0xF4) {
    return 1;  // PUSH/POP reg, PUSHF/POPF, flag bits, NOP, HLT
  }
  if ((op & 0xC7) == 0x05 || op == 0xA9 || (op >= 0xB8 && op <= 0xBF) || op == 0xE8 || op == 0xE9) {
    return 3;  // ALU AX,imm16; TEST AX,imm16; MOV reg,imm16; CALL/JMP rel16
  }
  if ((op & 0xC7) == 0x04 || op == 0xA8 || (op >= 0xB0 && op <= 0xB7) || op == 0xCD ||
      (op >= 0x70 && op <= 0x7F) || op == 0xEB || op == 0xE2) {
    return 2;  // ALU AL,imm8; TEST AL,imm8; MOV reg8,imm8; INT; Jcc/JMP/LOOP rel8
  }
  if ((op & 0xC4) == 0x00 || op == 0x85 || op == 0x89 || op == 0x8B || op == 0x8C || op == 0x8E) {
    return register_form ? 2 : 0;  // ALU, CMP, TEST, MOV reg,reg; MOV to and from a segment
  }
  if (op == 0x81) return register_form ? 4 : 0;
  if (op == 0x83) return register_form ? 3 : 0;
  return 0;
}

std::string at(const char* what, uint8_t op, uint32_t address) {
  char text[96];
  std::snprintf(text, sizeof text, "%s 0x%02X at 0x%04X", what, op, address);
  return text;
}

}  // namespace

std::string check_8086_code(const uint8_t* bytes, size_t count, uint32_t origin) {
  size_t i = 0;
  while (i < count) {
    const uint8_t op = bytes[i];
    if (later_than_8086(op)) return at("an opcode or prefix an 8086 lacks:", op, origin + i);
    const size_t length = length_of(bytes + i, count - i);
    if (length == 0) return at("not one of the start-up's 8086 forms:", op, origin + i);
    if (i + length > count) return at("an instruction running past the end:", op, origin + i);
    i += length;
  }
  return "";
}

}  // namespace zed::dos_check
