// The symbols of a 32-bit little-endian ELF file (the DOS build's linked programs), by name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zed::dos_check {

// Every named symbol and its value; nothing when the file is not a readable ELF32 file.
std::optional<std::map<std::string, uint32_t>> elf_symbols(const std::string& path);

}  // namespace zed::dos_check
