#include "platform/host/posix/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/posix/random_name.h"
#include "platform/host/posix/way_out.h"

namespace zed::host::posix {

namespace {
// The new file, where a signal handler can reach it: plain data, set before the file exists
// and cleared before it is gone. Its name is relative to the folder held open.
char g_unfinished[NAME_MAX + 1];
int g_unfinished_folder = -1;
volatile sig_atomic_t g_has_unfinished = 0;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string random_name() {
  return ".zed-" + random_hex() + ".tmp";
}

bool same_folder(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

void discard_unfinished_replacement() {
  if (g_has_unfinished) unlinkat(g_unfinished_folder, g_unfinished, 0);
  g_has_unfinished = 0;
}

namespace {
// Named for the signal handlers before the file exists, so there is no moment it is not.
void name_unfinished(int folder, const std::string& name) {
  SignalsHeld held;
  std::memcpy(g_unfinished, name.c_str(), name.size() + 1);
  g_unfinished_folder = folder;
  if (!g_has_unfinished) way_out_add(discard_unfinished_replacement);
  g_has_unfinished = 1;
}

void forget_unfinished(bool remove) {
  SignalsHeld held;
  if (remove) discard_unfinished_replacement();
  g_has_unfinished = 0;
  way_out_remove(discard_unfinished_replacement);
}
}  // namespace

bool ReplacementFile::prepare(const std::string& path, int& cause, std::string& what) {
  name_ = name_of(path);
  folder_path_ = folder_of(path);
  if (name_.empty()) {
    cause = EISDIR;
    return false;
  }
  // The folder is held from here on: the file is made, renamed and removed in this very
  // folder, whatever becomes of its name meanwhile.
  folder_ = ::open(folder_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    cause = errno;
    return false;
  }
  struct stat found {};
  if (fstatat(folder_, name_.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
    // A device, a pipe, a folder or a link is nothing to put a waveform in place of.
    if (!S_ISREG(found.st_mode)) {
      what = "exists and is not a regular file";
      return false;
    }
    if (faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
      cause = errno;
      return false;
    }
  } else if (errno != ENOENT) {
    cause = errno;
    return false;
  }
  return true;
}

ReplacementFile::Made ReplacementFile::create_exclusive(std::FILE*& stream, int& cause) {
  const std::string temporary = random_name();
  name_unfinished(folder_, temporary);
  const int fd = openat(folder_, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    cause = errno;
    forget_unfinished(false);
    return cause == EEXIST ? Made::kNameTaken : Made::kFailed;
  }
  stream = fdopen(fd, "w");
  if (!stream) {
    cause = errno;
    ::close(fd);
    forget_unfinished(true);
    return Made::kFailed;
  }
  temporary_ = temporary;
  return Made::kMade;
}

bool ReplacementFile::close_written(std::FILE* stream, int& cause) {
  bool written = std::fflush(stream) == 0 && !std::ferror(stream);
  if (!written) cause = errno;
  if (written && fsync(fileno(stream)) != 0) {
    written = false;
    cause = errno;
  }
  if (std::fclose(stream) != 0 && written) {
    written = false;
    cause = errno;
  }
  return written;
}

bool ReplacementFile::replace(int& cause, std::string& what) {
  // PATH names the folder the file was made in, or the file does not take its place.
  struct stat held {};
  struct stat named {};
  if (fstat(folder_, &held) != 0 || stat(folder_path_.c_str(), &named) != 0 ||
      !same_folder(held, named)) {
    what = "its folder was moved or replaced during the run";
    return false;
  }
  if (renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
    cause = errno;
    return false;
  }
  return true;
}

void ReplacementFile::remove_new() {
  forget_unfinished(true);
  temporary_.clear();
}

void ReplacementFile::let_go() {
  // Taken PATH's place: off the way-out list, where it is no longer unfinished.
  if (!temporary_.empty()) {
    forget_unfinished(false);
    temporary_.clear();
  }
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
}

}  // namespace zed::host::posix
