/*
 * Passes each renderer call on to the drawing or the stream, whichever current() picks at that
 * moment. The SIGWINCH handler only sets a flag; the next call sees it, measures the terminal and,
 * if it is too small, ends the drawing and stays with the stream from then on. The flag and the
 * saved handler are globals, shared by all instances, so they serve one drawing instance at a
 * time.
 */
#include "platform/posix/terminal_output.h"

#include <signal.h>

#include "platform/posix/terminal_size.h"

namespace zed::posix {

namespace {
volatile sig_atomic_t g_resized = 0;
struct sigaction g_old_winch;

void on_resize(int) {
  g_resized = 1;
}
}  // namespace

TerminalOutput::TerminalOutput(host::ByteSink& sink, int fd, terminal::ScreenForm form, bool colour,
                               host::Charset charset, std::function<void()> on_stream)
    : fd_(fd),
      form_(form),
      drawn_(sink, colour, charset),
      stream_(sink, charset),
      on_stream_(std::move(on_stream)) {
  if (form_ != terminal::ScreenForm::kDrawn) return;
  g_resized = 0;
  struct sigaction action {};
  action.sa_handler = on_resize;
  sigemptyset(&action.sa_mask);
  watching_ = sigaction(SIGWINCH, &action, &g_old_winch) == 0;
}

TerminalOutput::~TerminalOutput() {
  if (watching_) sigaction(SIGWINCH, &g_old_winch, nullptr);
}

host::Renderer& TerminalOutput::current(const host::Screen* screen) {
  if (screen) screen_ = screen;
  if (form_ == terminal::ScreenForm::kDrawn && g_resized) {
    // Cleared before the size is read: a resize that arrives in between sets it again and is
    // looked at on the next call, not lost.
    g_resized = 0;
    int columns = 0;
    int rows = 0;
    if (terminal_size(fd_, columns, rows) && !terminal::size_can_draw(columns, rows)) {
      // The drawing ends as a finished run's does; what is still collected goes out first.
      if (screen_) drawn_.end(*screen_);
      drawn_.flush();
      form_ = terminal::ScreenForm::kStream;
      if (on_stream_) on_stream_();
    }
  }
  return form_ == terminal::ScreenForm::kDrawn ? static_cast<host::Renderer&>(drawn_) : stream_;
}

void TerminalOutput::begin(const host::Screen& screen) {
  current(&screen).begin(screen);
}
void TerminalOutput::end(const host::Screen& screen) {
  current(&screen).end(screen);
}
void TerminalOutput::cleared(const host::Screen& screen) {
  current(&screen).cleared(screen);
}
void TerminalOutput::cursor_moved(const host::Screen& screen) {
  current(&screen).cursor_moved(screen);
}
void TerminalOutput::cell_written(const host::Screen& screen, int row, int col) {
  current(&screen).cell_written(screen, row, col);
}
void TerminalOutput::line_ended(const host::Screen& screen) {
  current(&screen).line_ended(screen);
}
void TerminalOutput::scrolled(const host::Screen& screen) {
  current(&screen).scrolled(screen);
}
void TerminalOutput::flush() {
  // No screen comes with a flush; nullptr leaves screen_ as it was, so a switch made here can
  // still end the drawing.
  current(nullptr).flush();
}

}  // namespace zed::posix
