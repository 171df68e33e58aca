#include "platform/posix/terminal_session.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/posix/way_out.h"
#include "platform/terminal/terminal_renderer.h"

namespace zed::posix {

namespace {
constexpr int kRestoreWithinMs = 100;

// What an ending signal needs to put the terminal back: plain data, set before the session
// joins the way out.
termios g_saved_modes;
int g_in_fd = -1;
volatile sig_atomic_t g_modes_changed = 0;
int g_out_fd = -1;
bool g_out_blocks = true;
volatile sig_atomic_t g_display_in_use = 0;
struct sigaction g_old_int;

// Safe in a signal handler.
void restore_terminal() {
  // A stopped terminal gets a moment, not the rest of the run's life.
  if (g_display_in_use) {
    write_within(g_out_fd, g_out_blocks, terminal::kTerminalRestoreSequence,
                 sizeof terminal::kTerminalRestoreSequence - 1, kRestoreWithinMs);
  }
  if (g_modes_changed) tcsetattr(g_in_fd, TCSANOW, &g_saved_modes);
}
}  // namespace

TerminalSession::TerminalSession(int in_fd, bool raw_keyboard, const OutputWriter& display,
                                 bool restore_display) {
  g_in_fd = in_fd;
  g_out_fd = display.signal_fd();
  g_out_blocks = display.signal_fd_blocks();
  g_modes_changed = 0;
  g_display_in_use = restore_display ? 1 : 0;
  // On the list before anything changes, so that no moment is left uncovered; last of all, so
  // that a terminal that takes nothing never keeps the line or the lock file held.
  host::posix::way_out_add(restore_terminal, host::posix::WayOutStep::kLast);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &g_old_int);
  if (raw_keyboard && tcgetattr(in_fd, &g_saved_modes) == 0) {
    termios raw = g_saved_modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // Ctrl-S and Ctrl-Q are keys too, and Enter gives CR as on the PC.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_modes_changed = 1;
    tcsetattr(in_fd, TCSANOW, &raw);
  }
}

void TerminalSession::display_released() {
  g_display_in_use = 0;
}

TerminalSession::~TerminalSession() {
  // The renderer has shown the cursor and reset the colours by now; only the modes and the
  // SIGINT disposition are left.
  host::posix::SignalsHeld held;
  g_display_in_use = 0;
  if (g_modes_changed) tcsetattr(g_in_fd, TCSANOW, &g_saved_modes);
  g_modes_changed = 0;
  host::posix::way_out_remove(restore_terminal);
  sigaction(SIGINT, &g_old_int, nullptr);
}

}  // namespace zed::posix
