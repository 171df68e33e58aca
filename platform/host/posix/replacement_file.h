// host::ReplacementFile's primitives on a POSIX system. PATH's folder is held open and
// everything happens in it: when PATH's folder name no longer leads there at the end (moved,
// replaced by a link), nothing is renamed and the new file is removed from the folder it is in.
#pragma once

#include <string>

#include "platform/host/replacement_file.h"

namespace zed::host::posix {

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

  std::string folder_path_;
  std::string name_;       // PATH's name in its folder
  std::string temporary_;  // the new file's name in the folder
  int folder_ = -1;        // PATH's folder, held open from open() on
};

// Removes the new file of a replacement not yet committed. Safe in a signal handler: while
// such a file exists it is on the way-out list (way_out.h) that every ending signal runs.
void discard_unfinished_replacement();

}  // namespace zed::host::posix
