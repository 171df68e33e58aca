// Output for the systemd journal. A service's standard streams are a stream socket to journald,
// named in $JOURNAL_STREAM ("DEVICE:INODE"); a stream that is that socket gets lines the
// journal shows one by one: on standard error each line with the level prefix journald reads
// ("<3>" an error or a busy line, "<4>" a warning, "<5>" a note, "<6>" the account), on standard
// output the screen's text rows without the title's shade and blank rows, LF-ended, and no timing
// diagram. The last line tells the outcome and the --check status. A terminal, a pipe or a file
// (any stream that is not the named socket) gets what it always got.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/charset.h"
#include "platform/host/renderer.h"

namespace zed::posix {

// Whether descriptor `fd` is the stream `journal_stream` ($JOURNAL_STREAM, may be null) names.
bool is_journal_stream(int fd, const char* journal_stream);

// The level prefix for one line of standard error written by `program`.
const char* journal_level(const std::string& line, const std::string& program);

// A stream that writes to `sink` whole lines, each with its journal_level prefix. Null when it
// cannot be made. The sink is the socket's own writer, which never waits (a journal that does
// not read holds no run up) and gives what is left a bounded grace at its drain.
std::FILE* open_journal_errors(host::ByteSink& sink, const std::string& program);

// The last line: the outcome the --check status `status` stands for, and the status.
// `on_hook` for the X road; `checked` when the run had --check (its exit status then is
// `status`).
std::string journal_outcome(const std::string& program, int status, bool on_hook, bool checked);

// The screen's rows as journal lines: each row's text once the program leaves it, without
// the blanks and shade (code 177) at its ends; rows with nothing else are left out.
class JournalRenderer final : public host::Renderer {
 public:
  JournalRenderer(host::ByteSink& sink, host::Charset charset) : sink_(sink), charset_(charset) {}
  void cell_written(const host::Screen& screen, int row, int col) override;
  void cursor_moved(const host::Screen& screen) override;
  void line_ended(const host::Screen&) override { end_row(); }
  void end(const host::Screen&) override { end_row(); }

 private:
  void end_row();

  host::ByteSink& sink_;
  host::Charset charset_;
  int row_ = -1;
  std::string cells_;  // the row's code page 437 characters, as written
};

}  // namespace zed::posix
