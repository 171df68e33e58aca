// locale_charset() on Windows: the codeset the environment's locale names (LC_ALL, LC_CTYPE,
// LANG, as on Linux), else the console's output code page, else the system's: UTF-8 only for
// code page 65001.
#include <windows.h>

#include "platform/host/charset.h"

namespace zed::host {

Charset locale_charset() {
  Charset charset = Charset::kAscii;
  if (charset_of_locale_name(environment_locale(), charset)) return charset;
  UINT page = GetConsoleOutputCP();
  if (page == 0) page = GetACP();
  return page == CP_UTF8 ? Charset::kUtf8 : Charset::kAscii;
}

}  // namespace zed::host
