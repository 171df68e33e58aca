/*
 * Converts text by calling each Win32 conversion twice, first to measure and then to fill a string
 * of that size; a failed measurement gives an empty string.
 */
#include "platform/host/windows/wide_text.h"

#include <cstring>

namespace zed::host::windows {

std::wstring wide(const char* utf8, size_t length) {
  // The API fails on a source length of zero, so empty text is answered here.
  if (length == 0) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), nullptr, 0);
  std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length), text.data(), n);
  return text;
}

std::wstring wide(const char* utf8) {
  return wide(utf8, std::strlen(utf8));
}

std::string narrow(const wchar_t* utf16) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminating NUL: "abc" gives 4, cut to 3 below; 1 means empty text, 0 a
  // failure.
  if (n <= 1) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));
  return text;
}

std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Copied before LocalFree releases the buffer FormatMessageW allocated.
  std::string text = n && buffer ? narrow(buffer) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  // A code without system text still yields a line, such as "error 1234".
  if (text.empty()) text = "error " + std::to_string(error);
  return text;
}

}  // namespace zed::host::windows
