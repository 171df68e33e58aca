// Code page 437 as Unicode, for renderers that write UTF-8.
#pragma once

#include <stdint.h>

#include <string>

namespace zed::host {

// The Unicode code point of the glyph the PC shows for a code page 437 byte (the control
// codes 1..31 as their glyphs, 0 as a blank).
uint16_t cp437_code_point(uint8_t ch);
// Appends the glyph's UTF-8 bytes.
void append_cp437_utf8(std::string& out, uint8_t ch);

}  // namespace zed::host
