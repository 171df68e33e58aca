// Runs the hook utility on a host home: the console a run uses (clock, keys, renderer, the
// screen model) and the run itself, which comes back with the exit code when the program ends
// (terminate, or the end of input at the key prompt). Whole-program tests use it with a
// VirtualClock, a ScriptedKeyboard and a NullRenderer, then read screen().
//
//   VirtualClock clock;
//   ScriptedKeyboard keys(clock);
//   NullRenderer output;
//   HostConsole console(clock, keys, output);
//   host::install_machine(&machine);  // or none: an empty bus
//   keys.press(5 * kSecond, 'Y');      // a key at t = 5 s; after the last one, end of input
//   int code = run_program(console, "COM2");
//   console.screen().cell(1, 7).ch     // 'Z'; .attr 0x4E (yellow on red)
#pragma once

#include <stdint.h>

#include <csetjmp>
#include <functional>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/renderer.h"
#include "platform/host/screen.h"

namespace zed::host {

class HostConsole {
 public:
  HostConsole(Clock& clock, KeySource& keys, Renderer& output);
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  const Screen& screen() const { return screen_; }
  Clock& clock() { return clock_; }
  KeySource& keys() { return keys_; }
  Renderer& output() { return output_; }

  // The console operations of platform/console.h, for the run that uses this console.
  Screen& model() { return screen_; }
  std::string& tail() { return tail_; }
  // Waits on the clock until `deadline`, a key that ends waits, or (when `for_input`) any key
  // at all; the machine runs meanwhile. False when the keys are at their end.
  bool idle(Nanos deadline, bool for_input);
  // Leaves the run with its exit code (back into run_program).
  [[noreturn]] void finish(int exit_code);
  // The program's own end with exit code 1 (terminate_failure): it found it could not carry
  // out the command. program_failed() tells it from a run ended from outside.
  [[noreturn]] void finish_failed();
  bool program_failed() const { return program_failed_; }
  static constexpr int kFailureExitCode = 1;
  // Why the last run's wait was ended after kLongestWait (wait_watch.h), one line without the
  // program's name; empty when no wait was ended.
  const std::string& stopped_wait() const { return stopped_wait_; }
  void set_stopped_wait(const std::string& why) { stopped_wait_ = why; }
  // A pause (wait_seconds) that a key ended before its time: the first one's end and how many
  // ended so. The key is left for the program, so every later pause ends at once as well.
  void note_pause_ended_by_key(Nanos at) {
    if (key_ended_pauses_++ == 0) key_ended_at_ = at;
  }
  Nanos key_ended_at() const { return key_ended_at_; }
  unsigned key_ended_pauses() const { return key_ended_pauses_; }

  // Used by run_program only.
  std::jmp_buf& exit_point() { return exit_point_; }
  void begin_run() {
    exit_code_ = 0;
    program_failed_ = false;
    key_ended_at_ = kNever;
    key_ended_pauses_ = 0;
  }
  int exit_code() const { return exit_code_; }

 private:
  Clock& clock_;
  KeySource& keys_;
  Renderer& output_;
  Screen screen_;
  std::string tail_;
  std::jmp_buf exit_point_;
  int exit_code_ = 0;
  bool program_failed_ = false;
  std::string stopped_wait_;
  Nanos key_ended_at_ = kNever;
  unsigned key_ended_pauses_ = 0;
};

// One whole run of the hook utility on `console`, with `command_line` as its argument text
// (the command tail, exactly as the program sees it before it skips blanks and raises letters).
// Puts the utility's variables and the driver's PortState back to their program-start values,
// makes `console` the one the console operations use, runs zed_main and returns the exit code
// once the program ends; a driver wait that nothing ends is cut off after kLongestWait with
// exit code 1 (wait_watch.h). The machine is whatever host::install_machine set (none: an empty
// bus). The screen model keeps its contents from run to run; the renderer sees begin and end.
// `program_ended`, when given, runs as soon as the program has ended, before anything more goes
// to the renderer: what holds the line lets it go before a slow terminal can hold it up.
int run_program(HostConsole& console, const std::string& command_line,
                const std::function<void()>& program_ended = {});

// The console of the run in progress, nullptr between runs. run_program sets it.
HostConsole* current_console();
void set_current_console(HostConsole* console);

}  // namespace zed::host
