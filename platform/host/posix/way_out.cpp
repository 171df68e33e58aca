#include "platform/host/posix/way_out.h"

#include <signal.h>

namespace zed::host::posix {

namespace {
// The list, read by the handler: entries filled before the count that covers them, and
// changed only with every signal held.
PutBack volatile g_put_backs[kMaxPutBacks];
volatile bool g_last[kMaxPutBacks];
volatile sig_atomic_t g_count = 0;

// Signals whose default ends the program, caught for the whole run. SIGINT is not here (the
// terminal session ignores it: Ctrl-C is a key), nor SIGPIPE and SIGXFSZ (ignored).
constexpr int kEnding[] = {
    SIGTERM,   SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults and aborts: caught only where nobody (a sanitizer, a debugger's helper) has a handler.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction g_old[NSIG];
bool g_caught[NSIG];
struct sigaction g_old_stops[3];
int g_stops_held = 0;

void on_ending_signal(int signal_number) {
  way_out_run();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
  // It waits while this handler runs; let it in now, with its default action.
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

void catch_signal(int signal_number, bool only_if_default) {
  struct sigaction old {};
  if (sigaction(signal_number, nullptr, &old) != 0) return;
  // Ignored when the program started (nohup's SIGHUP): it ends nothing, and stays ignored.
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  const bool has_handler = (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL;
  if (only_if_default && has_handler) return;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  // Nothing else comes in while the list runs.
  sigfillset(&action.sa_mask);
  if (sigaction(signal_number, &action, &g_old[signal_number]) == 0) g_caught[signal_number] = true;
}
}  // namespace

bool way_out_add(PutBack put_back, WayOutStep step) {
  SignalsHeld held;
  if (g_count >= kMaxPutBacks) return false;
  g_put_backs[g_count] = put_back;
  g_last[g_count] = step == WayOutStep::kLast;
  g_count = g_count + 1;
  return true;
}

void way_out_remove(PutBack put_back) {
  SignalsHeld held;
  int kept = 0;
  for (int i = 0; i < g_count; ++i) {
    if (g_put_backs[i] == put_back) continue;
    g_last[kept] = g_last[i];
    g_put_backs[kept++] = g_put_backs[i];
  }
  g_count = kept;
}

void way_out_run() {
  // Emptied first: a second ending signal, or a fault inside one of them, runs nothing twice.
  const int count = g_count;
  g_count = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool last = pass == 1;
    for (int i = count; i > 0; --i) {
      PutBack put_back = g_put_backs[i - 1];
      if (g_last[i - 1] == last && put_back) put_back();
    }
  }
}

int ending_signals(int* out, int max) {
  int n = 0;
  for (int s : kEnding) {
    if (n < max) out[n++] = s;
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (n < max) out[n++] = s;
  }
  return n;
}

WayOutSignals::WayOutSignals() {
  int signals[NSIG];
  int count = ending_signals(signals, NSIG);
  for (int i = 0; i < count; ++i) catch_signal(signals[i], false);
  for (int s : kFaults) catch_signal(s, true);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Left ignored when the run is over: the program's last writes, at its exit, come after.
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file size limit (ulimit -f) makes a write fail with EFBIG, which each writer reports
  // (the lock file, the waveform file), instead of ending the run unannounced.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

WayOutSignals::~WayOutSignals() {
  for (int s = 1; s < NSIG; ++s) {
    if (!g_caught[s]) continue;
    sigaction(s, &g_old[s], nullptr);
    g_caught[s] = false;
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

SignalsLetIn::SignalsLetIn(const SignalsHeld& held) {
  sigprocmask(SIG_SETMASK, &held.old_, &held_);
}

SignalsLetIn::~SignalsLetIn() {
  sigprocmask(SIG_SETMASK, &held_, nullptr);
}

StopsHeldOff::StopsHeldOff() {
  if (g_stops_held++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kStops[i], &ignore, &g_old_stops[i]);
}

StopsHeldOff::~StopsHeldOff() {
  if (--g_stops_held > 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kStops[i], &g_old_stops[i], nullptr);
}

}  // namespace zed::host::posix
