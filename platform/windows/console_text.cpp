/*
 * Writes UTF-8 text as UTF-16 to a console and through the C stream elsewhere. write_text picks
 * the route on each call. ConsoleErrors points standard error's descriptor at a temporary file for
 * its lifetime, and its destructor restores the descriptor before passing the gathered bytes to
 * write_console. If set-up stops early, gathered_ is -1 and the destructor does nothing.
 */
#include "platform/windows/console_text.h"

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "platform/host/windows/random_name.h"
#include "platform/host/windows/wide_text.h"

namespace zed::windows {

namespace {
using host::windows::wide;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// UTF-8 to the console as UTF-16, LF as CR LF as everywhere else on Windows.
void write_console(HANDLE console, const char* bytes, size_t length) {
  std::string lines;
  for (size_t i = 0; i < length; ++i) {
    // A LF already after a CR gets no second one: "a\nb" becomes "a\r\nb", and "a\r\nb" stays as
    // it is.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
    lines += bytes[i];
  }
  const std::wstring text = wide(lines.data(), lines.size());
  const wchar_t* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD written = 0;
    // One call may take only part of the text; giving up at zero written keeps the loop from
    // spinning forever.
    if (!WriteConsoleW(console, p, static_cast<DWORD>(left), &written, nullptr) || written == 0)
      return;
    p += written;
    left -= written;
  }
}
}  // namespace

void write_text(std::FILE* stream, const std::string& text) {
  // WriteConsoleW bypasses the stream's buffer, so text still waiting there would come out after
  // this one.
  std::fflush(stream);
  const HANDLE handle = handle_of(stream);
  if (is_console(handle)) {
    write_console(handle, text.data(), text.size());
    return;
  }
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

ConsoleErrors::ConsoleErrors() {
  if (!is_console(handle_of(stderr))) return;
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return;
  const std::wstring name =
      std::wstring(folder) + L"zed-" + wide(host::windows::random_hex().c_str()) + L".txt";
  // Gone when closed, whatever way the program ends.
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // On success the descriptor owns the handle and _close releases both; CloseHandle is for a
  // failure here only.
  gathered_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_TEXT);
  if (gathered_ < 0) {
    CloseHandle(file);
    return;
  }
  // Text buffered before the switch belongs on the console, not in the file.
  std::fflush(stderr);
  saved_ = _dup(_fileno(stderr));
  if (saved_ < 0 || _dup2(gathered_, _fileno(stderr)) != 0) {
    if (saved_ >= 0) _close(saved_);
    saved_ = -1;
    _close(gathered_);
    gathered_ = -1;
  }
}

ConsoleErrors::~ConsoleErrors() {
  if (gathered_ < 0) return;
  std::fflush(stderr);
  _dup2(saved_, _fileno(stderr));
  _close(saved_);
  // The bytes as the C library wrote them (CR LF already), read without its text mode.
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(gathered_));
  std::vector<char> bytes;
  // Writing through standard error's duplicate moved the shared file position, so reading must go
  // back to the start.
  LARGE_INTEGER start{};
  if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.insert(bytes.end(), buffer, buffer + got);
  }
  _close(gathered_);
  if (!bytes.empty()) write_console(handle_of(stderr), bytes.data(), bytes.size());
}

}  // namespace zed::windows
