#include "platform/terminal/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/device/tty_device.h"
#include "platform/host/replacement_file.h"
#include "platform/terminal/terminal_renderer.h"

namespace zed::posix {

namespace {
// What a signal handler needs to put the terminal back: plain data, set before the handlers
// go in.
termios g_saved_modes;
int g_in_fd = -1;
volatile sig_atomic_t g_modes_changed = 0;
int g_out_fd = -1;
volatile sig_atomic_t g_display_in_use = 0;

// Signals that end the program; each puts the terminal back first.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction g_old_ending[kEndingCount];
struct sigaction g_old_int;
struct sigaction g_old_pipe;

void restore_terminal() {
  if (g_display_in_use) {
    ssize_t ignored =
        write(g_out_fd, kTerminalRestoreSequence, sizeof kTerminalRestoreSequence - 1);
    (void)ignored;
  }
  if (g_modes_changed) tcsetattr(g_in_fd, TCSANOW, &g_saved_modes);
}

// Puts the terminal back, then lets the signal end the program as it would have.
void on_ending_signal(int signal_number) {
  // A serial device in use gets its settings and modem lines back as found.
  restore_device_on_signal();
  // A waveform file not yet whole goes; the one it was to replace stays.
  host::discard_unfinished_replacement();
  restore_terminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

void set_handler(int signal_number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // One ending signal waits while another restores.
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  sigaction(signal_number, &action, old);
}
}  // namespace

TerminalSession::TerminalSession(int in_fd, bool raw_keyboard, int out_fd, bool restore_display) {
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_modes_changed = 0;
  g_display_in_use = restore_display ? 1 : 0;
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
  for (int i = 0; i < kEndingCount; ++i) {
    set_handler(kEndingSignals[i], on_ending_signal, &g_old_ending[i]);
  }
  set_handler(SIGINT, SIG_IGN, &g_old_int);
  // A reader that goes away must not end the program with the keyboard still raw.
  set_handler(SIGPIPE, SIG_IGN, &g_old_pipe);
}

TerminalSession::~TerminalSession() {
  // The renderer has shown the cursor and reset the colours by now; only the modes and the
  // signal dispositions are left.
  g_display_in_use = 0;
  if (g_modes_changed) tcsetattr(g_in_fd, TCSANOW, &g_saved_modes);
  g_modes_changed = 0;
  for (int i = 0; i < kEndingCount; ++i) sigaction(kEndingSignals[i], &g_old_ending[i], nullptr);
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGPIPE, &g_old_pipe, nullptr);
}

}  // namespace zed::posix
