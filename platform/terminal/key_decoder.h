// The bytes a terminal sends for keys, as the keys a PC keyboard gives: most keys one byte;
// function, cursor and Alt keys code 0 and the PC scan code; Backspace 8, Enter 13.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>

#include "platform/host/keyboard.h"

namespace zed::posix {

// Decodes one read's worth of bytes. An escape sequence cut off at the end counts as the Esc
// key and the bytes after it; one the PC has no key for is dropped.
void decode_terminal_keys(const uint8_t* bytes, size_t length, std::deque<host::Key>& keys);

}  // namespace zed::posix
