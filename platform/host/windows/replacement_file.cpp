#include "platform/host/windows/replacement_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/host/windows/file_name_fault.h"
#include "platform/host/windows/random_name.h"
#include "platform/host/windows/wide_text.h"

namespace zed::host::windows {

namespace {
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash + 1 == path.size() ? slash + 1 : slash);
}

// The C library's words for what went wrong, as on Linux.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// "\\.zed-" and 16 hex digits and ".tmp": the new file's name beside PATH.
constexpr size_t kNewNameUnits = 25;

// The length of `path` made absolute, in UTF-16 units; its own length when it cannot be made.
size_t full_path_units(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  return needed > 0 ? needed - 1 : path.size();
}

std::string new_name(const std::string& folder) {
  return folder + "\\.zed-" + random_hex() + ".tmp";
}

std::string g_unfinished;
}  // namespace

void discard_unfinished_replacement() {
  if (!g_unfinished.empty()) DeleteFileW(wide(g_unfinished.c_str()).c_str());
  g_unfinished.clear();
}

bool ReplacementFile::prepare(const std::string& path, int& cause, std::string& what) {
  const std::wstring wide_path = wide(path.c_str());
  // A device's name or a name too long are known from the name: the attributes of NUL or COM5
  // claim a plain file, and a long name fails only when the new file is renamed over it.
  const FileNameFault fault = file_name_fault(path, full_path_units(wide_path), kNewNameUnits);
  if (fault != FileNameFault::kNone) {
    what = file_name_fault_text(fault);
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder, a device or a link is nothing to put a waveform in place of.
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
      what = "exists and is not a regular file";
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      cause = EACCES;
      return false;
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    cause = errno_of(GetLastError());
    // The C library's words differ from the Linux program's for this one.
    if (cause == ENAMETOOLONG) what = file_name_fault_text(FileNameFault::kTooLong);
    return false;
  }
  path_ = path;
  folder_ = folder_of(path);
  return true;
}

ReplacementFile::Made ReplacementFile::create_exclusive(std::FILE*& stream, int& cause) {
  const std::string name = new_name(folder_);
  HANDLE handle = CreateFileW(wide(name.c_str()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Made::kNameTaken;
    cause = errno_of(error);
    return Made::kFailed;
  }
  g_unfinished = name;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
  if (!stream) {
    if (fd >= 0) {
      _close(fd);
    } else {
      CloseHandle(handle);
    }
    discard_unfinished_replacement();
    cause = EIO;
    return Made::kFailed;
  }
  temporary_ = name;
  return Made::kMade;
}

bool ReplacementFile::close_written(std::FILE* stream, int& cause) {
  bool written = std::fflush(stream) == 0 && !std::ferror(stream);
  if (std::fclose(stream) != 0) written = false;
  if (!written) cause = EIO;
  return written;
}

bool ReplacementFile::replace(int& cause, std::string& what) {
  if (!MoveFileExW(wide(temporary_.c_str()).c_str(), wide(path_.c_str()).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    cause = errno_of(GetLastError());
    if (cause == ENAMETOOLONG) what = file_name_fault_text(FileNameFault::kTooLong);
    return false;
  }
  return true;
}

void ReplacementFile::remove_new() {
  discard_unfinished_replacement();
  temporary_.clear();
}

void ReplacementFile::let_go() {
  // Taken PATH's place: nothing is left unfinished.
  if (!temporary_.empty()) {
    g_unfinished.clear();
    temporary_.clear();
  }
}

}  // namespace zed::host::windows
