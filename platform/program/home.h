// A home: what stands behind portio.h for one run of the zed program (the simulated PC, or a
// UART whose line is a real device), with what the program asks of it after the run. Each OS
// program makes its own from the host options (posix/home.h, windows/home.h): nullptr for an
// empty bus (every port reads 0xFF); nullptr with an error when the options name a home that
// cannot be made (the program then ends with that message before drawing anything).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"
#include "platform/program/options.h"

namespace zed::program {

// How the command went, as the home saw it on the line.
enum class LineResult {
  kNothingSent,  // the carrier road: no byte reached the modem
  kAnswered,     // the modem answered OK (and, where the home knows it, ended as asked)
  kNotAnswered,  // ERROR, another result code, no answer, or not ended as asked
};

// What the console saw of a run that the line's record does not hold.
struct RunMarks {
  host::Nanos key_ended_at = host::kNever;  // a key ended a pause early here
  unsigned key_ended_pauses = 0;            // and this many pauses, that one and the later ones
};

class Home {
 public:
  virtual ~Home() = default;
  virtual host::Machine& machine() = 0;
  // As soon as the program has ended, before anything more is written: whatever the home puts
  // back or lets go (the serial device and its lock). Once only; after_run calls it too.
  virtual void release() {}
  // After the run, with the terminal put back: release(), and a failure on standard error.
  virtual void after_run() { release(); }
  // Then the account of what crossed the line, from the modem's side, with its notes.
  // `run_code` is what the run ended with: not 0 when it ended early (a failure).
  virtual void write_account(std::FILE* /*out*/, const HostOptions& /*options*/,
                             int /*run_code*/) const {}
  // Whether the program's driver took a port in the run, from the ports its machine saw: the
  // help screen's roads, a refused port's among them, take none.
  virtual bool port_taken() const = 0;
  // Meaningful once the run has opened a port.
  virtual LineResult result() const { return LineResult::kNothingSent; }
  // What crossed the line in the run, once the run is over; null when no port was opened.
  // The timing diagram and the --vcd file draw it.
  virtual const line::LineRecord* line_record() const { return nullptr; }
  virtual line::VcdTimes line_times() const { return line::VcdTimes::kSimulated; }
  // Before the account: what the console saw, for the account to mark.
  virtual void note_run_marks(const RunMarks& marks) { marks_ = marks; }

 protected:
  RunMarks marks_;
};

}  // namespace zed::program
