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

constexpr int kNameTries = 16;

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

std::string failure(const std::string& path, const char* what) {
  return path + ": " + what;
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

bool ReplacementFile::open(const std::string& path, std::string& error) {
  discard();
  if (path.empty()) {
    error = "the file name is empty";
    return false;
  }
  const std::string name = name_of(path);
  if (name.empty()) {
    error = failure(path, std::strerror(EISDIR));
    return false;
  }
  // The folder is held from here on: the file is made, renamed and removed in this very
  // folder, whatever becomes of its name meanwhile.
  const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    error = failure(path, std::strerror(errno));
    return false;
  }
  auto refuse = [&](const char* what) {
    ::close(folder);
    error = failure(path, what);
    return false;
  };
  struct stat found {};
  if (fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
    // A device, a pipe, a folder or a link is nothing to put a waveform in place of.
    if (!S_ISREG(found.st_mode)) return refuse("exists and is not a regular file");
    if (faccessat(folder, name.c_str(), W_OK, 0) != 0) return refuse(std::strerror(errno));
  } else if (errno != ENOENT) {
    return refuse(std::strerror(errno));
  }

  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string temporary = random_name();
    name_unfinished(folder, temporary);
    const int fd = openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int cause = errno;
      forget_unfinished(false);
      if (cause == EEXIST) continue;
      return refuse(std::strerror(cause));
    }
    stream_ = fdopen(fd, "w");
    if (!stream_) {
      const int cause = errno;
      ::close(fd);
      forget_unfinished(true);
      return refuse(std::strerror(cause));
    }
    path_ = path;
    temporary_ = temporary;
    folder_ = folder;
    return true;
  }
  return refuse("no unused name for the new file");
}

bool ReplacementFile::commit(std::string& error) {
  if (!stream_) {
    error = "no file to write";
    return false;
  }
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int cause = written ? 0 : errno;
  if (written && fsync(fileno(stream_)) != 0) {
    written = false;
    cause = errno;
  }
  if (std::fclose(stream_) != 0 && written) {
    written = false;
    cause = errno;
  }
  stream_ = nullptr;
  // PATH names the folder the file was made in, or the file does not take its place.
  struct stat held {};
  struct stat named {};
  if (written && (fstat(folder_, &held) != 0 || stat(folder_of(path_).c_str(), &named) != 0 ||
                  !same_folder(held, named))) {
    error = failure(path_, "its folder was moved or replaced during the run");
    discard();
    return false;
  }
  if (written && renameat(folder_, temporary_.c_str(), folder_, name_of(path_).c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (!written) {
    error = failure(path_, std::strerror(cause ? cause : EIO));
    discard();
    return false;
  }
  forget_unfinished(false);
  temporary_.clear();
  ::close(folder_);
  folder_ = -1;
  return true;
}

void ReplacementFile::discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    forget_unfinished(true);
    temporary_.clear();
  }
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
}

}  // namespace zed::host::posix
