// host::ReplacementFile on a POSIX system. PATH's folder is held open and everything happens in it:
// when PATH's folder name no longer leads there at the end (moved, replaced by a link), nothing is
// renamed and the new file is removed from the folder it is in.
#pragma once

#include <string>

#include "platform/host/replacement_file.h"

namespace zed::host::posix {

class ReplacementFile final : public host::ReplacementFile {
 public:
  ~ReplacementFile() override { discard(); }

  bool open(const std::string& path, std::string& error) override;
  bool commit(std::string& error) override;
  void discard() override;

 private:
  std::string path_;
  std::string temporary_;  // its name in the folder
  int folder_ = -1;        // PATH's folder, held open from open() on
};

// Removes the new file of a replacement not yet committed. Safe in a signal handler: while
// such a file exists it is on the way-out list (way_out.h) that every ending signal runs.
void discard_unfinished_replacement();

}  // namespace zed::host::posix
