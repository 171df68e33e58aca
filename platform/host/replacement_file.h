// A file that takes the place of PATH only when it is whole: written as a new file beside
// PATH (created exclusively, never through a link, under a name no one can guess) and renamed
// over it at the end. A run that fails or is ended by a signal leaves PATH as it was and no
// new file behind. PATH's folder is held open and everything happens in it: when PATH's
// folder name no longer leads there at the end (moved, replaced by a link), nothing is renamed
// and the new file is removed from the folder it is in.
//
//   ReplacementFile vcd;
//   if (!vcd.open(path, error)) ...            // before anything is opened or sent
//   write_line_vcd(vcd.stream(), record, ...);
//   if (!vcd.commit(error)) ...                 // or vcd.discard()
#pragma once

#include <cstdio>
#include <string>

namespace zed::host {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { discard(); }

  // False with `error` ("PATH: No such file or directory") when PATH cannot be written: its
  // folder is missing or closed to us, or PATH is there but not a regular file we may write.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return stream_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  // Everything written: the new file takes PATH's place. False with `error` when it could not
  // be written whole; PATH is then left as it was.
  bool commit(std::string& error);
  // The new file goes; PATH is left as it was.
  void discard();

 private:
  std::string path_;
  std::string temporary_;  // its name in the folder
  int folder_ = -1;        // PATH's folder, held open from open() on
  std::FILE* stream_ = nullptr;
};

// Removes the new file of a replacement not yet committed. Safe in a signal handler: while
// such a file exists it is on the way-out list (way_out.h) that every ending signal runs.
void discard_unfinished_replacement();

}  // namespace zed::host
