// The character set the user's terminal reads, from the locale (each home's locale_charset()), and
// the screen's code page 437 characters written in it: UTF-8 as they are, any other set as close
// ASCII stand-ins (a shade '#', box lines '-', '|' and '+'). Everything that writes the screen's
// characters for a person (the screen, an account, a diagram) writes them through here, so all of
// it follows the same rule.
#pragma once

#include <stdint.h>

#include <string>

namespace zed::host {

enum class Charset { kUtf8, kAscii };

// The same choice for a codeset name as nl_langinfo gives it ("UTF-8", "ANSI_X3.4-1968", ...).
Charset charset_of_codeset(const char* codeset);
// The locale the environment names for character types (LC_ALL, LC_CTYPE, LANG, the first
// one set), "" for none.
const char* environment_locale();
// The codeset a locale's name gives ("en_US.UTF-8@euro": UTF-8); false when it names none.
bool charset_of_locale_name(const std::string& locale, Charset& charset);

// The ASCII character that stands for a code page 437 byte: itself for 32..126, a shade or
// block '#', a horizontal line '-', a vertical one '|', a corner, tee or cross '+', a letter
// with a mark the plain letter, anything else '?' (0 and 255, blanks, as ' ').
char cp437_ascii(uint8_t ch);
// Appends a code page 437 byte in that character set.
void append_cp437(std::string& out, uint8_t ch, Charset charset);

}  // namespace zed::host
