/*
 * Loads a whole ELF32 file into memory and walks its section headers, gathering names and values
 * from symbol tables into one map. Multi-byte fields are read through Reader, whose ok flag stays
 * false after a read past the end. Both loops stop on that flag, and the caller then gets nothing
 * rather than a partial map.
 */
#include "elf_symbols.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace zed::dos_check {

namespace {

constexpr uint32_t kSymbolTable = 2;  // SHT_SYMTAB
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 16;

// Holds a reference, so the byte vector must outlive it. A failed read yields 0, which lets
// several reads run before ok is tested.
struct Reader {
  const std::vector<unsigned char>& bytes;
  bool ok = true;
  uint32_t u32(size_t at) {
    if (at + 4 > bytes.size()) return ok = false, 0;
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
  }
  uint16_t u16(size_t at) {
    if (at + 2 > bytes.size()) return ok = false, 0;
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
  }
};

}  // namespace

std::optional<std::map<std::string, uint32_t>> elf_symbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // "\x7f" "ELF", 32-bit, little-endian.
  if (bytes.size() < 52 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' ||
      bytes[3] != 'F' || bytes[4] != 1 || bytes[5] != 1) {
    return std::nullopt;
  }
  Reader r{bytes};
  const uint32_t section_headers = r.u32(0x20);
  const uint16_t sections = r.u16(0x30);
  std::map<std::string, uint32_t> symbols;
  for (uint16_t s = 0; s < sections && r.ok; ++s) {
    const size_t header = section_headers + s * kSectionHeaderSize;
    if (r.u32(header + 4) != kSymbolTable) continue;
    const uint32_t table = r.u32(header + 16), size = r.u32(header + 20);
    // The word at offset 24 is the index of the linked string table's section: index 5 gives
    // section_headers + 200.
    const size_t names_header = section_headers + r.u32(header + 24) * kSectionHeaderSize;
    const uint32_t names = r.u32(names_header + 16), names_size = r.u32(names_header + 20);
    for (uint32_t at = table; at + kSymbolSize <= table + size && r.ok; at += kSymbolSize) {
      const uint32_t name = r.u32(at);
      // Unnamed symbols and unusable name offsets are skipped without failing the file.
      if (name == 0 || name >= names_size || names + names_size > bytes.size()) continue;
      std::string text;
      for (size_t c = names + name; c < names + names_size && bytes[c] != 0; ++c) text += bytes[c];
      // A repeated name keeps the value read last.
      symbols[text] = r.u32(at + 4);
    }
  }
  if (!r.ok) return std::nullopt;
  return symbols;
}

}  // namespace zed::dos_check
