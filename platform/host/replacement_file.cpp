#include "platform/host/replacement_file.h"

#include <cerrno>
#include <cstring>

namespace zed::host {

namespace {
constexpr int kNameTries = 16;

std::string failure(const std::string& path, int cause, const std::string& what) {
  return path + ": " + (what.empty() ? std::strerror(cause ? cause : EIO) : what);
}
}  // namespace

bool ReplacementFile::open(const std::string& path, std::string& error) {
  discard();
  if (path.empty()) {
    error = "the file name is empty";
    return false;
  }
  int cause = 0;
  std::string what;
  if (!prepare(path, cause, what)) {
    let_go();
    error = failure(path, cause, what);
    return false;
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    switch (create_exclusive(stream_, cause)) {
      case Made::kNameTaken:
        continue;
      case Made::kFailed:
        stream_ = nullptr;
        let_go();
        error = failure(path, cause, "");
        return false;
      case Made::kMade:
        path_ = path;
        made_ = true;
        return true;
    }
  }
  let_go();
  error = failure(path, 0, "no unused name for the new file");
  return false;
}

bool ReplacementFile::commit(std::string& error) {
  if (!stream_) {
    error = "no file to write";
    return false;
  }
  int cause = 0;
  std::string what;
  bool written = close_written(stream_, cause);
  stream_ = nullptr;
  if (written) written = replace(cause, what);
  if (!written) {
    error = failure(path_, cause, what);
    discard();
    return false;
  }
  made_ = false;
  let_go();
  return true;
}

void ReplacementFile::discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (made_) {
    remove_new();
    made_ = false;
  }
  let_go();
}

}  // namespace zed::host
