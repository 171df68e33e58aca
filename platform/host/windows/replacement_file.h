// host::ReplacementFile's primitives on Windows: the new file made beside PATH with CREATE_NEW
// under a random name, and moved over PATH (MoveFileExW, MOVEFILE_REPLACE_EXISTING) once it is
// whole.
#pragma once

#include <string>

#include "platform/host/replacement_file.h"

namespace zed::host::windows {

class ReplacementFile final : public host::ReplacementFile {
 public:
  ~ReplacementFile() override { discard(); }

 private:
  bool prepare(const std::string& path, int& cause, std::string& what) override;
  Made create_exclusive(std::FILE*& stream, int& cause) override;
  bool close_written(std::FILE* stream, int& cause) override;
  bool replace(int& cause, std::string& what) override;
  void remove_new() override;
  void let_go() override;

  std::string path_;
  std::string folder_;     // PATH's folder
  std::string temporary_;  // the new file's path
};

// Removes the new file of a replacement not yet committed.
void discard_unfinished_replacement();

}  // namespace zed::host::windows
