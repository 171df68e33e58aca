#include "platform/host/charset.h"

#include <cctype>
#include <cstdlib>

#include "platform/host/cp437.h"

namespace zed::host {

namespace {
// Codes 128..255 of code page 437 in ASCII: letters without their marks, Greek by sound, blocks
// and shades '#', box lines by their shape.
constexpr char kHighStandIns[129] =
    "CueaaaaceeeiiiAA"
    "EeEooouuyOUcLYPf"
    "aiounNao?--?"
    "?!<>"  // split, as ?? followed by ! reads as a trigraph
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "asGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
static_assert(sizeof kHighStandIns == 129);

// Whether `text` is `name` in any case of its ASCII letters.
bool same_ascii_name(const char* text, const char* name) {
  for (; *text && *name; ++text, ++name) {
    if (std::tolower(static_cast<unsigned char>(*text)) !=
        std::tolower(static_cast<unsigned char>(*name)))
      return false;
  }
  return *text == *name;
}

constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kLastAscii = 126;
}  // namespace

Charset charset_of_codeset(const char* codeset) {
  if (codeset && (same_ascii_name(codeset, "UTF-8") || same_ascii_name(codeset, "UTF8"))) {
    return Charset::kUtf8;
  }
  return Charset::kAscii;
}

const char* environment_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, so the next one is tried.
    if (value && *value) return value;
  }
  return "";
}

bool charset_of_locale_name(const std::string& locale, Charset& charset) {
  std::string name = locale;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t dot = name.find('.');
  // Without a dot, as in "C", charset keeps the caller's value.
  if (dot == std::string::npos) return false;
  // For "en_us.utf-8@euro", dot is 5 and '@' is 11, giving five characters; without '@', substr
  // stops at the end.
  std::string codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  charset = charset_of_codeset(codeset.c_str());
  return true;
}

char cp437_ascii(uint8_t ch) {
  if (ch == 0) return ' ';
  if (ch < kFirstPrintable || ch == kLastAscii + 1) return '?';
  if (ch <= kLastAscii) return static_cast<char>(ch);
  // Only 128..255 get here: 176 reads entry 48, '#'.
  return kHighStandIns[ch - 128];
}

void append_cp437(std::string& out, uint8_t ch, Charset charset) {
  if (charset == Charset::kUtf8) {
    append_cp437_utf8(out, ch);
  } else {
    out += cp437_ascii(ch);
  }
}

}  // namespace zed::host
