// What a Windows file name cannot be for a file zed.exe writes (the --vcd file), known from the
// name alone before anything is opened: a device (NUL, CON, COM5, aux.vcd in any folder), which
// Windows opens as such whatever the folder holds and whose attributes claim nothing of it, or
// a name longer than the file system holds. Portable text work, so the host's tests check it
// too.
#pragma once

#include <stddef.h>

#include <string>

namespace zed::host::windows {

enum class FileNameFault {
  kNone,
  kDevice,   // as the Linux program says of /dev/null: "exists and is not a regular file"
  kTooLong,  // "File name too long"
};

// The longest name one folder entry holds, in UTF-16 units.
constexpr size_t kLongestComponent = 255;
// The longest path the Win32 calls take without the \\?\ prefix, with its terminating NUL.
constexpr size_t kMaxPath = 260;

// The fault of `path` (UTF-8). `full_units` is the length of the path made absolute
// (GetFullPathNameW), in UTF-16 units; `beside_units` the longest name of a file written beside
// it in the same folder (a new file renamed over it at the end), 0 for none. A \\?\ path names
// no device and has no MAX_PATH limit; a \\.\ path names a device unless a drive follows.
FileNameFault file_name_fault(const std::string& path, size_t full_units, size_t beside_units = 0);

// The fault in the Linux program's words, for "zed: PATH: ..."; "" for none.
const char* file_name_fault_text(FileNameFault fault);

// The length of UTF-8 text in UTF-16 units (a character past U+FFFF takes two).
size_t utf16_units(const std::string& utf8);

}  // namespace zed::host::windows
