// A file that takes the place of PATH only when it is whole: written as a new file beside
// PATH (created exclusively, never through a link, under a name no one can guess) and renamed
// over it at the end. A run that fails or is ended by a signal leaves PATH as it was and no
// new file behind. Each home has its own (host/posix/replacement_file.h,
// host/windows/replacement_file.h); what writes the file sees only this.
//
//   host::posix::ReplacementFile vcd;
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
  virtual ~ReplacementFile() = default;

  // False with `error` ("PATH: No such file or directory") when PATH cannot be written: its
  // folder is missing or closed to us, or PATH is there but not a regular file we may write.
  virtual bool open(const std::string& path, std::string& error) = 0;
  bool is_open() const { return stream_ != nullptr; }
  std::FILE* stream() const { return stream_; }
  // Everything written: the new file takes PATH's place. False with `error` when it could not
  // be written whole; PATH is then left as it was.
  virtual bool commit(std::string& error) = 0;
  // The new file goes; PATH is left as it was.
  virtual void discard() = 0;

 protected:
  std::FILE* stream_ = nullptr;
};

}  // namespace zed::host
