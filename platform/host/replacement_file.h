// A file that takes the place of PATH only when it is whole: written as a new file beside
// PATH (created exclusively, never through a link, under a name no one can guess) and renamed
// over it at the end. A run that fails or is ended by a signal leaves PATH as it was and no
// new file behind. The flow is here once; each OS gives its primitives (create exclusive,
// replace, remove) in host/posix/replacement_file.h and host/windows/replacement_file.h.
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
  // Each OS's file calls discard() in its own destructor, while its primitives are there.
  virtual ~ReplacementFile() = default;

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

 protected:
  enum class Made { kMade, kNameTaken, kFailed };

  // The primitives. Each failure gives its cause as an errno value, or, where it is no
  // errno's, fills `what` (left empty otherwise).
  //
  // Makes ready to write beside PATH (the POSIX file holds PATH's folder open): false when
  // PATH cannot be written (its folder is missing or closed, or PATH is there but not a regular
  // file we may write).
  virtual bool prepare(const std::string& path, int& cause, std::string& what) = 0;
  // Creates the new file exclusively under a fresh unguessable name, open for writing in
  // `stream`; kNameTaken when the name was in use.
  virtual Made create_exclusive(std::FILE*& stream, int& cause) = 0;
  // The new file's bytes, closed: on the disk before it takes PATH's place.
  virtual bool close_written(std::FILE* stream, int& cause) = 0;
  // The new file takes PATH's place.
  virtual bool replace(int& cause, std::string& what) = 0;
  // The new file goes (when there is one), and whatever prepare() holds is let go.
  virtual void remove_new() = 0;
  virtual void let_go() = 0;

 private:
  std::string path_;
  std::FILE* stream_ = nullptr;
  bool made_ = false;
};

}  // namespace zed::host
