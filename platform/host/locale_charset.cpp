#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/host/line_diagram.h"

namespace zed::host {

Charset charset_of_locale() {
  // The user's locale, not the C one every program starts in.
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  return utf8 ? Charset::kUtf8 : Charset::kAscii;
}

}  // namespace zed::host
