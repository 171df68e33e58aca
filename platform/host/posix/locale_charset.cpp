// The codeset of the environment's locale as the C library reads it (nl_langinfo), else the
// one its name gives.
#include "platform/host/posix/locale_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <string>

namespace zed::host::posix {

host::Charset locale_charset() {
  // Asked in the environment's locale, then the program's own put back, so nothing else
  // (number formats, character classes) changes under the rest of the program.
  const char* current = setlocale(LC_CTYPE, nullptr);
  std::string saved = current ? current : "C";
  host::Charset charset = host::Charset::kAscii;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    charset = host::charset_of_codeset(nl_langinfo(CODESET));
  } else {
    // A locale that is not installed still says what the terminal reads: en_US.UTF-8.
    host::charset_of_locale_name(host::environment_locale(), charset);
  }
  setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

}  // namespace zed::host::posix
