// host::ReplacementFile on Windows: the new file made beside PATH with CREATE_NEW under a random
// name, and moved over PATH (MoveFileExW, MOVEFILE_REPLACE_EXISTING) once it is whole.
#include "platform/host/replacement_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/host/random_name.h"
#include "platform/windows/file_name_fault.h"
#include "platform/windows/wide_text.h"

namespace zed::host {

namespace {
using zed::windows::FileNameFault;

constexpr int kNameTries = 16;
// "\\.zed-" and 16 hex digits and ".tmp": the new file's name beside PATH.
constexpr size_t kNewNameUnits = 25;

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // "out/a.vcd" gives "out", and "C:\a.vcd" gives "C:", which the backslash added by new_name()
  // turns into the root folder again. A separator that ends the path is kept.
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
    // Errors not listed are told as a plain input/output error.
    default:
      return EIO;
  }
}

std::string failure(const std::string& path, const char* what) {
  return path + ": " + what;
}

// The C library's text for `error`, in the Linux program's words where this one's differ.
const char* cause_text(int error) {
  if (error == ENAMETOOLONG) return zed::windows::file_name_fault_text(FileNameFault::kTooLong);
  return std::strerror(error);
}

// The length of `path` made absolute, in UTF-16 units; its own length when it cannot be made.
size_t full_path_units(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  return needed > 0 ? needed - 1 : path.size();
}

std::string new_name(const std::string& folder) {
  // The new file lies in the target's own folder, hence on the same volume, because MoveFileExW
  // without MOVEFILE_COPY_ALLOWED cannot move a file to another one.
  return folder + "\\.zed-" + random_hex() + ".tmp";
}

// The temporary file that exists but has not been moved yet, empty when there is none. Being
// global, it can be deleted without the ReplacementFile at hand, and it has room for one file at a
// time.
std::string g_unfinished;
}  // namespace

void discard_unfinished_replacement() {
  if (!g_unfinished.empty()) DeleteFileW(zed::windows::wide(g_unfinished.c_str()).c_str());
  g_unfinished.clear();
}

bool ReplacementFile::open(const std::string& path, std::string& error) {
  discard();
  if (path.empty()) {
    error = "the file name is empty";
    return false;
  }
  const std::wstring wide_path = zed::windows::wide(path.c_str());
  // A device's name or a name too long are known from the name: the attributes of NUL or COM5
  // claim a plain file, and a long name fails only when the new file is renamed over it.
  const FileNameFault fault =
      zed::windows::file_name_fault(path, full_path_units(wide_path), kNewNameUnits);
  if (fault != FileNameFault::kNone) {
    error = failure(path, zed::windows::file_name_fault_text(fault));
    return false;
  }
  const DWORD attributes = GetFileAttributesW(wide_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder, a device or a link is nothing to put a waveform in place of.
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
      error = failure(path, "exists and is not a regular file");
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      error = failure(path, std::strerror(EACCES));
      return false;
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    error = failure(path, cause_text(errno_of(GetLastError())));
    return false;
  }

  const std::string folder = folder_of(path);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = new_name(folder);
    HANDLE handle = CreateFileW(zed::windows::wide(name.c_str()).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD cause = GetLastError();
      if (cause == ERROR_FILE_EXISTS || cause == ERROR_ALREADY_EXISTS) continue;
      error = failure(path, cause_text(errno_of(cause)));
      return false;
    }
    g_unfinished = name;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!stream_) {
      if (fd >= 0) {
        _close(fd);
      } else {
        CloseHandle(handle);
      }
      discard_unfinished_replacement();
      error = failure(path, std::strerror(EIO));
      return false;
    }
    path_ = path;
    temporary_ = name;
    return true;
  }
  error = failure(path, "no unused name for the new file");
  return false;
}

bool ReplacementFile::commit(std::string& error) {
  if (!stream_) {
    error = "no file to write";
    return false;
  }
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int cause = written ? 0 : EIO;
  if (std::fclose(stream_) != 0 && written) {
    written = false;
    cause = EIO;
  }
  stream_ = nullptr;
  if (written && !MoveFileExW(zed::windows::wide(temporary_.c_str()).c_str(),
                              zed::windows::wide(path_.c_str()).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    cause = errno_of(GetLastError());
  }
  if (!written) {
    error = failure(path_, cause_text(cause));
    discard();
    return false;
  }
  g_unfinished.clear();
  temporary_.clear();
  return true;
}

void ReplacementFile::discard() {
  // Closed before deleting, as the file was opened without sharing and DeleteFileW would fail on
  // it.
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    discard_unfinished_replacement();
    temporary_.clear();
  }
}

}  // namespace zed::host
