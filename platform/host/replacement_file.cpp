#include "platform/host/replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/way_out.h"

namespace zed::host {

namespace {
// The new file's name, where a signal handler can reach it: plain data, set before the file
// exists and cleared before it is gone.
char g_unfinished[PATH_MAX];
volatile sig_atomic_t g_has_unfinished = 0;

constexpr int kNameTries = 16;
constexpr size_t kRandomBytes = 8;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool random_name(const std::string& folder, std::string& name) {
  unsigned char bytes[kRandomBytes];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  static const char kHex[] = "0123456789abcdef";
  name = folder + "/.zed-";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  name += ".tmp";
  return true;
}

std::string failure(const std::string& path, const char* what) {
  return path + ": " + what;
}
}  // namespace

void discard_unfinished_replacement() {
  if (g_has_unfinished) unlink(g_unfinished);
  g_has_unfinished = 0;
}

namespace {
// Named for the signal handlers before the file exists, so there is no moment it is not.
void name_unfinished(const std::string& name) {
  SignalsHeld held;
  std::memcpy(g_unfinished, name.c_str(), name.size() + 1);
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
  struct stat found {};
  if (lstat(path.c_str(), &found) == 0) {
    // A device, a pipe, a folder or a link is nothing to put a waveform in place of.
    if (!S_ISREG(found.st_mode)) {
      error = failure(path, "exists and is not a regular file");
      return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
      error = failure(path, std::strerror(errno));
      return false;
    }
  } else if (errno != ENOENT) {
    error = failure(path, std::strerror(errno));
    return false;
  }

  const std::string folder = folder_of(path);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name;
    if (!random_name(folder, name)) {
      error = failure(path, "no random name for the new file");
      return false;
    }
    if (name.size() >= sizeof g_unfinished) {
      error = failure(path, std::strerror(ENAMETOOLONG));
      return false;
    }
    name_unfinished(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int cause = errno;
      forget_unfinished(false);
      if (cause == EEXIST) continue;
      error = failure(path, std::strerror(cause));
      return false;
    }
    stream_ = fdopen(fd, "w");
    if (!stream_) {
      error = failure(path, std::strerror(errno));
      close(fd);
      forget_unfinished(true);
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
  if (written && rename(temporary_.c_str(), path_.c_str()) != 0) {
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
}

}  // namespace zed::host
