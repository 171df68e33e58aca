// A length decoder for the few 8086 instructions the DOS start-up runs before it knows the
// processor: a disassembler decodes 386 and 186 encodings happily, so the bytes are checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zed::dos_check {

// Walks the bytes instruction by instruction. Empty when every one is among the start-up's
// 8086 forms and the last ends exactly at the end; else what was found and where (offsets from
// `origin`).
std::string check_8086_code(const uint8_t* bytes, size_t count, uint32_t origin);

}  // namespace zed::dos_check
