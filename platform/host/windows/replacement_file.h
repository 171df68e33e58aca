// host::ReplacementFile on Windows: the new file made beside PATH with CREATE_NEW under a random
// name, and moved over PATH (MoveFileExW, MOVEFILE_REPLACE_EXISTING) once it is whole.
#pragma once

#include <string>

#include "platform/host/replacement_file.h"

namespace zed::host::windows {

class ReplacementFile final : public host::ReplacementFile {
 public:
  ~ReplacementFile() override { discard(); }

  bool open(const std::string& path, std::string& error) override;
  bool commit(std::string& error) override;
  void discard() override;

 private:
  std::string path_;
  std::string temporary_;  // the new file's path
};

// Removes the new file of a replacement not yet committed.
void discard_unfinished_replacement();

}  // namespace zed::host::windows
