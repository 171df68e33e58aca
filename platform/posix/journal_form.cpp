/*
 * Cuts output into whole lines for the sink. Standard error passes through a cookie stream that
 * gathers bytes up to a newline and then sends prefix, text and newline in one write. The renderer
 * gathers one screen row and sends its trimmed text when writing or the cursor moves to another
 * row. Both hold unfinished text between calls, so the stream must be closed and the renderer
 * ended for the last piece to appear.
 */
#include "platform/posix/journal_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/program/options.h"

namespace zed::posix {

namespace {
constexpr char kShade = static_cast<char>(0xB1);
constexpr int kColumns = 80;

// What the stream made by open_journal_errors keeps between writes.
struct JournalErrors {
  host::ByteSink& sink;
  std::string program;
  std::string line;  // the line so far, without its end
};

// A call may bring part of a line or several lines: "a\nb" sends "a" with its prefix and keeps "b"
// for the next call.
ssize_t journal_write(void* cookie, const char* bytes, size_t size) {
  auto* errors = static_cast<JournalErrors*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\n') {
      errors->line += bytes[i];
      continue;
    }
    const std::string line = journal_level(errors->line, errors->program) + errors->line + "\n";
    errors->sink.write(line.data(), line.size());
    errors->line.clear();
  }
  return static_cast<ssize_t>(size);
}

int journal_close(void* cookie) {
  auto* errors = static_cast<JournalErrors*>(cookie);
  // Text without a final newline still goes out, with one added.
  if (!errors->line.empty()) {
    const std::string line = journal_level(errors->line, errors->program) + errors->line + "\n";
    errors->sink.write(line.data(), line.size());
  }
  delete errors;
  return 0;
}
}  // namespace

bool is_journal_stream(int fd, const char* journal_stream) {
  if (!journal_stream || !*journal_stream) return false;
  char* end = nullptr;
  // strtoull reports overflow through errno but never clears it. "8:123" gives device 8 and inode
  // 123; anything after the inode is refused.
  errno = 0;
  const unsigned long long device = std::strtoull(journal_stream, &end, 10);
  if (errno != 0 || end == journal_stream || *end != ':') return false;
  const char* inode_text = end + 1;
  const unsigned long long inode = std::strtoull(inode_text, &end, 10);
  if (errno != 0 || end == inode_text || *end != '\0') return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

const char* journal_level(const std::string& line, const std::string& program) {
  // With program "zed", "zed: warning: x" gets <4>, "zed: x" gets <3>, and a line without "zed: "
  // in front gets <6>.
  const std::string own = program + ": ";
  if (line.compare(0, own.size(), own) != 0) return "<6>";
  if (line.compare(own.size(), 9, "warning: ") == 0) return "<4>";
  if (line.compare(own.size(), 6, "note: ") == 0) return "<5>";
  return "<3>";
}

// Once opened, the stream owns the JournalErrors and fclose frees it; the sink is only borrowed
// and must outlive that fclose.
std::FILE* open_journal_errors(host::ByteSink& sink, const std::string& program) {
  auto* errors = new (std::nothrow) JournalErrors{sink, program, ""};
  if (!errors) return nullptr;
  cookie_io_functions_t functions{};
  functions.write = journal_write;
  functions.close = journal_close;
  std::FILE* stream = fopencookie(errors, "w", functions);
  if (!stream) {
    delete errors;
    return nullptr;
  }
  return stream;
}

std::string journal_outcome(const std::string& program, int status, bool on_hook, bool checked) {
  std::string level = "<3>";
  std::string what;
  switch (status) {
    case program::kCheckAnswered:
      level = "<5>";
      what = on_hook ? "on hook, the modem answered OK: the line is free"
                     : "off hook, the modem answered OK: callers hear a busy line";
      break;
    case program::kCheckFailed:
      what = "the device failed or is busy: see above";
      break;
    case program::kUsageExitStatus:
      what = "the command line could not be used: nothing sent";
      break;
    case program::kCheckCarrier:
      level = "<4>";
      what = "carrier present, a call in progress: nothing sent";
      break;
    // Any status not listed above reads as a command without an OK, at the starting level <3>.
    default:
      what = on_hook ? "ATH0 sent, but the modem did not answer OK"
                     : "ATH1 sent, but the modem did not answer OK";
      break;
  }
  return level + program + ": " + what + " (" + (checked ? "" : "--check ") + "status " +
         std::to_string(status) + ")\n";
}

void JournalRenderer::cell_written(const host::Screen& screen, int row, int col) {
  if (row != row_) end_row();
  // A new row starts blank, so returning to an earlier row prints only the cells written since.
  if (row_ < 0) cells_.assign(kColumns, ' ');
  row_ = row;
  if (col >= 1 && col <= kColumns)
    cells_[static_cast<size_t>(col - 1)] = static_cast<char>(screen.cell(row, col).ch);
}

void JournalRenderer::cursor_moved(const host::Screen& screen) {
  if (row_ >= 0 && screen.cursor_row() != row_) end_row();
}

void JournalRenderer::end_row() {
  if (row_ < 0) return;
  // Cleared before the blank-row return, so the next cell starts afresh and a second end_row does
  // nothing.
  row_ = -1;
  const size_t first = cells_.find_first_not_of(std::string(" ") + kShade);
  if (first == std::string::npos) return;
  const size_t last = cells_.find_last_not_of(std::string(" ") + kShade);
  std::string text;
  for (size_t i = first; i <= last; ++i) {
    host::append_cp437(text, static_cast<uint8_t>(cells_[i]), charset_);
  }
  text += '\n';
  sink_.write(text.data(), text.size());
}

}  // namespace zed::posix
