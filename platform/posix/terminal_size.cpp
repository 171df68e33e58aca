/*
 * Asks the kernel for a terminal's size and chooses between drawn and stream output.
 */
#include "platform/posix/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zed::posix {

bool terminal_size(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

terminal::ScreenForm screen_form(int fd, const char* term) {
  if (isatty(fd) != 1 || !terminal::term_can_draw(term)) return terminal::ScreenForm::kStream;
  int columns = 0;
  int rows = 0;
  // A size that cannot be read does not rule out drawing; only one that is known and too small
  // does.
  if (terminal_size(fd, columns, rows) && !terminal::size_can_draw(columns, rows))
    return terminal::ScreenForm::kStream;
  return terminal::ScreenForm::kDrawn;
}

}  // namespace zed::posix
