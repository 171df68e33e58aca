// Text between the program's UTF-8 and the UTF-16 of the Win32 API.
#pragma once

#include <windows.h>

#include <string>

namespace zed::host::windows {

std::wstring wide(const char* utf8);
std::wstring wide(const char* utf8, size_t length);
std::string narrow(const wchar_t* utf16);
// The system's own text for a Win32 error, one line without its final stop.
std::string system_message(DWORD error);

}  // namespace zed::host::windows
