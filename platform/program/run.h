// The zed program's run, once for every OS: the host options, --help and --version, the OS's
// check of --device, the simulated PC made first, the placement rule, the --vcd file opened,
// the device home, the console, one run of the hook utility, the account, the stopped wait and
// the --vcd file put in place. Each OS program gives what only it knows through OsProgram.
//
//   class LinuxProgram final : public program::OsProgram { ... };
//   LinuxProgram os(...);
//   const program::RunOutcome outcome = program::run_program(argc, argv, name, os);
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/charset.h"
#include "platform/host/clock.h"
#include "platform/host/replacement_file.h"
#include "platform/host/session.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::program {

// What a run needs of the OS it runs on.
class OsProgram {
 public:
  virtual ~OsProgram() = default;
  // The device check, before anything is made: "" when --device names something this OS may
  // open, else the message (after "zed: ") of a command line that cannot be used.
  virtual std::string refused_device(const HostOptions& options) = 0;
  // The clock of the run, asked for once the device has passed its check.
  virtual host::Clock& clock() = 0;
  // The home for these options (home.h).
  virtual std::unique_ptr<Home> make_home(const HostOptions& options, std::string& error) = 0;
  // An unopened replacement file for --vcd.
  virtual std::unique_ptr<host::ReplacementFile> replacement_file() = 0;
  // Makes the console on this OS's keyboard and screen and runs `run` on it; the terminal or
  // console is put back when this returns.
  virtual int with_console(const std::function<int(host::HostConsole&)>& run) = 0;
  // Once the console is put back, before anything more is written.
  virtual void console_put_back() {}
  // The character set of the timing diagram, and whether there is one at all.
  virtual host::Charset diagram_charset() = 0;
  virtual bool diagram() const { return true; }
  // Whether a person reads standard error (a terminal, a console, the journal): the notes for
  // a person are written there only.
  virtual bool errors_read_by_person() const { return false; }
  // The width of the terminal standard error is, where the screen's text shares it; 0 when it
  // is none (a file, a pipe, the journal): the account's form is then as ever.
  virtual int error_columns() const { return 0; }
  // What --help says of this OS's own (options.h).
  virtual const HelpWords& help_words() const {
    static const HelpWords kLinuxWords;
    return kLinuxWords;
  }
  // A message, --help or --version (UTF-8) on `stream` (stdout or stderr), flushed.
  virtual void print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
  }
};

// How a run went, for a journal's last line.
struct RunOutcome {
  int status = 0;
  bool told = false;  // a run, not --help or --version
  int check_status = 0;
  bool on_hook = false;
  bool checked = false;
};

// Returns the exit status (in RunOutcome): the run's exit code, 0 for --help and --version, 2
// for an unusable host option, 1 when the home the options name cannot be made. `program`
// names the program in messages.
RunOutcome run_program(int argc, const char* const* argv, const std::string& program,
                       OsProgram& os);

}  // namespace zed::program
