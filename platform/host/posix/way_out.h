// What a run changes outside the program (the terminal's modes, a serial device's settings
// and modem lines, a lock file) is put back on every way out, an ending signal's too. Each
// owner adds one function that puts its part back; a signal whose default would end the
// program calls them, the latest first, and then ends the program as that signal would have.
// The list is plain data read inside a signal handler: the functions must be safe there.
//
//   WayOutSignals signals;            // once, at the start of the run
//   way_out_add(put_terminal_back);   // when the terminal goes raw
//   way_out_remove(put_terminal_back);
#pragma once

#include <signal.h>

namespace zed::host::posix {

using PutBack = void (*)();

// At most this many owners at once (terminal, device, lock file and a few to come).
constexpr int kMaxPutBacks = 8;

// kLast runs after every other put-back, whenever it joined: the terminal, which may be slow
// to take its last words, comes after what holds the line.
enum class WayOutStep { kInOrder, kLast };

// False when the list is full (a fault of the program's, not of the run).
bool way_out_add(PutBack put_back, WayOutStep step = WayOutStep::kInOrder);
void way_out_remove(PutBack put_back);
// Calls every function on the list once, the latest first (those added as kLast after the
// rest), and empties it. Safe in a signal handler.
void way_out_run();

// For the run's length: every signal whose default ends the program (SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, the real-time signals, ...) runs the list and then ends the program with
// that signal; one the program was started with ignored (nohup's SIGHUP) stays ignored. Faults
// (SIGSEGV, SIGABRT, ...) do the same where nobody else (a sanitizer) handles them already. SIGPIPE
// is ignored: output to a reader that has gone is dropped and the run goes on (to the program's
// exit); so is SIGXFSZ, so that a write past the file size limit fails with EFBIG. The other old
// dispositions come back at the end.
class WayOutSignals {
 public:
  WayOutSignals();
  ~WayOutSignals();
  WayOutSignals(const WayOutSignals&) = delete;
  WayOutSignals& operator=(const WayOutSignals&) = delete;
};

// While one of these lives, SIGTSTP, SIGTTIN and SIGTTOU are ignored: the program does not
// stop while it holds something (a serial device) that must not be left half set.
class StopsHeldOff {
 public:
  StopsHeldOff();
  ~StopsHeldOff();
  StopsHeldOff(const StopsHeldOff&) = delete;
  StopsHeldOff& operator=(const StopsHeldOff&) = delete;
};

// While one of these lives, every signal waits: an owner puts its part back and leaves the
// list with no handler coming in between.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  friend class SignalsLetIn;
  sigset_t old_;
};

// Inside a SignalsHeld: signals come in again as they did before it, for a wait that must not
// hold an ending signal up (a scan of /proc); held again at its end.
class SignalsLetIn {
 public:
  explicit SignalsLetIn(const SignalsHeld& held);
  ~SignalsLetIn();
  SignalsLetIn(const SignalsLetIn&) = delete;
  SignalsLetIn& operator=(const SignalsLetIn&) = delete;

 private:
  sigset_t held_;
};

// The signals WayOutSignals ends the program with, for tests: fills `out` (at most `max`),
// returns how many.
int ending_signals(int* out, int max);

}  // namespace zed::host::posix
