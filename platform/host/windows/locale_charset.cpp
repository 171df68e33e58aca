// The console's character set: the locale's name first, then the code pages.
#include "platform/host/windows/locale_charset.h"

#include <windows.h>

namespace zed::host::windows {

host::Charset locale_charset() {
  host::Charset charset = host::Charset::kAscii;
  if (host::charset_of_locale_name(host::environment_locale(), charset)) return charset;
  UINT page = GetConsoleOutputCP();
  if (page == 0) page = GetACP();
  return page == CP_UTF8 ? host::Charset::kUtf8 : host::Charset::kAscii;
}

}  // namespace zed::host::windows
