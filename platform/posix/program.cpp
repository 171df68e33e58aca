#include "platform/posix/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/own_terminal.h"
#include "platform/host/charset.h"
#include "platform/host/clock.h"
#include "platform/host/printable.h"
#include "platform/host/renderer.h"
#include "platform/host/replacement_file.h"
#include "platform/host/session.h"
#include "platform/host/way_out.h"
#include "platform/posix/exit_status.h"
#include "platform/posix/host_machine.h"
#include "platform/posix/journal_form.h"
#include "platform/posix/line_pictures.h"
#include "platform/posix/one_run.h"
#include "platform/posix/options.h"
#include "platform/posix/port_placement.h"
#include "platform/posix/standard_streams.h"
#include "platform/terminal/error_output.h"
#include "platform/terminal/keyboards.h"
#include "platform/terminal/output_writer.h"
#include "platform/terminal/screen_form.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_output.h"

namespace zed::posix {

namespace {
constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr int kErr = STDERR_FILENO;
constexpr int kMachineExitStatus = 1;

// NO_COLOR counts when set to anything but the empty text; TERM=dumb has no colours.
bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour && *no_colour) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::string(term) == "dumb");
}

void print(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

std::string program_name(int argc, const char* const* argv) {
  std::string name = argc > 0 && argv[0] ? argv[0] : "zed";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
// The same file behind both descriptors (a terminal, say): one queue keeps their order.
bool same_file(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino && first.st_rdev == second.st_rdev;
}

}  // namespace

int run_zed(int argc, const char* const* argv) {
  host::RealClock clock;
  return run_zed(argc, argv, clock);
}

namespace {
// How a run went, for the journal's last line.
struct Outcome {
  bool told = false;  // a run, not --help or --version
  int check_status = 0;
  bool on_hook = false;
  bool checked = false;
};

int run_once(int argc, const char* const* argv, host::Clock& clock, bool journal_screen,
             bool journal_errors, Outcome& outcome);
int run_with(int argc, const char* const* argv, host::Clock& clock, OutputWriter& out,
             bool journal_screen, bool journal_errors, Outcome& outcome);
}  // namespace

int run_zed(int argc, const char* const* argv, host::Clock& clock) {
  // Before anything is opened.
  if (!make_standard_streams_safe()) return kMachineExitStatus;
  const char* journal_stream = std::getenv("JOURNAL_STREAM");
  const bool journal_screen = is_journal_stream(kOut, journal_stream);
  std::FILE* journal_errors = nullptr;
  std::FILE* plain_errors = stderr;
  // The journal's socket gets the same bounded wait as any other output: a journal that does
  // not read costs the run at most the writer's grace at the end, never the line.
  std::optional<OutputWriter> journal;
  if (is_journal_stream(STDERR_FILENO, journal_stream)) {
    journal.emplace(STDERR_FILENO, clock);
    journal_errors = open_journal_errors(*journal, program_name(argc, argv));
    // glibc's stderr is a plain variable: every writer of standard error gets the prefixes.
    if (journal_errors) stderr = journal_errors;
  }
  Outcome outcome;
  const int status =
      run_once(argc, argv, clock, journal_screen, journal_errors != nullptr, outcome);
  if (!journal_errors) return status;
  std::fflush(stdout);
  std::fclose(journal_errors);
  stderr = plain_errors;
  if (outcome.told) {
    const std::string last = journal_outcome(program_name(argc, argv), outcome.check_status,
                                             outcome.on_hook, outcome.checked);
    journal->write(last.data(), last.size());
  }
  journal->drain();
  return status;
}

namespace {
int run_once(int argc, const char* const* argv, host::Clock& clock, bool journal_screen,
             bool journal_errors, Outcome& outcome) {
  // Every way out from here on puts back what the run changed.
  host::WayOutSignals way_out;
  // Nothing written for a person ever holds the run up (a stopped terminal, a reader that
  // does not read): standard output and standard error go through writers that never wait
  // while the line is held, and give the rest a grace at the end.
  OutputWriter out(kOut, clock);
  std::optional<OutputWriter> own_err;
  std::optional<ErrorsThrough> errors;
  // The journal's socket is no terminal that can be stopped: its lines keep their own
  // prefixing stream.
  if (!journal_errors) {
    if (!same_file(kOut, kErr)) own_err.emplace(kErr, clock);
    errors.emplace(own_err ? *own_err : out);
  }
  return run_with(argc, argv, clock, out, journal_screen, journal_errors, outcome);
}

int run_with(int argc, const char* const* argv, host::Clock& clock, OutputWriter& out,
             bool journal_screen, bool journal_errors, Outcome& outcome) {
  HostOptions options;
  OptionsResult parsed = parse_host_options(argc, argv, options);
  outcome.told = true;
  outcome.check_status = kUsageExitStatus;
  outcome.checked = options.check;
  if (!parsed.ok) {
    print(stderr, parsed.error);
    return kUsageExitStatus;
  }
  if (!parsed.warning.empty()) print(stderr, parsed.warning);
  outcome.on_hook = options.command_tail.find_first_of("xX") != std::string::npos;
  if (options.show_help || options.show_version) outcome.told = false;
  if (options.show_help) {
    print(stdout, usage_text(program_name(argc, argv)));
    return 0;
  }
  if (options.show_version) {
    print(stdout, version_text());
    return 0;
  }

  if (!options.device.empty() && is_own_terminal(options.device)) {
    print(stderr, program_name(argc, argv) + ": " + host::printable(options.device) +
                      ": the terminal zed runs on cannot be its modem\n");
    return kUsageExitStatus;
  }
  // The simulated PC touches nothing real and is made first: where its UARTs sit is what the
  // placement rule keeps clear of. A device is opened only once the port has passed.
  std::string machine_error;
  std::unique_ptr<HostMachine> machine;
  if (options.device.empty()) machine = make_host_machine(options, clock, machine_error);
  const std::string refusal =
      refused_port(options.command_tail, machine ? &machine->machine() : nullptr);
  if (!refusal.empty()) {
    print(stderr, program_name(argc, argv) + ": " + refusal + "\n");
    return kUsageExitStatus;
  }

  // A waveform file that cannot be written is known before anything is opened or sent.
  host::ReplacementFile vcd;
  if (!options.vcd.empty()) {
    std::string error;
    if (!vcd.open(options.vcd, error)) {
      print(stderr, program_name(argc, argv) + ": " + error + "\n");
      return kUsageExitStatus;
    }
  }

  if (!options.device.empty()) machine = make_host_machine(options, clock, machine_error);
  if (!machine && !machine_error.empty()) {
    print(stderr, program_name(argc, argv) + ": " + machine_error + "\n");
    outcome.check_status = kCheckFailed;
    return kMachineExitStatus;
  }

  const bool keyboard_is_terminal = isatty(kIn) == 1;
  const bool screen_is_terminal = isatty(kOut) == 1;
  TerminalKeyboard terminal_keys(kIn, clock);
  InputKeyboard input_keys(kIn);
  host::KeySource& keys =
      keyboard_is_terminal ? static_cast<host::KeySource&>(terminal_keys) : input_keys;
  // A terminal that cannot draw (TERM=dumb, unset, too small) gets the text as a pipe does.
  const ScreenForm form = screen_form(kOut, std::getenv("TERM"));
  const host::Charset charset = host::locale_charset();
  TerminalOutput terminal_output(out, kOut, form, colour_wanted(), charset,
                                 TerminalSession::display_released);
  host::StreamRenderer stream_output(out, charset);
  JournalRenderer journal_output(out, charset);
  host::Renderer& output = screen_is_terminal ? static_cast<host::Renderer&>(terminal_output)
                           : journal_screen   ? static_cast<host::Renderer&>(journal_output)
                                              : stream_output;

  int exit_code;
  std::string stopped_wait;
  {
    TerminalSession session(kIn, keyboard_is_terminal, out,
                            screen_is_terminal && form == ScreenForm::kDrawn);
    host::HostConsole console(clock, keys, output);
    exit_code = run_on(options, machine.get(), console);
    stopped_wait = console.stopped_wait();
    if (console.program_failed()) stopped_wait = no_uart_answers(options.command_tail);
  }
  // The line is let go by now: the screen's last words may take their time.
  out.drain();
  const int status = finish_run(options, machine.get(), exit_code, stderr, program_name(argc, argv),
                                !journal_errors);
  HostOptions checked = options;
  checked.check = true;
  outcome.check_status = exit_status(checked, exit_code, machine.get());
  // Said once the terminal and the device are back as found, like any other failure.
  if (!stopped_wait.empty()) print(stderr, program_name(argc, argv) + ": " + stopped_wait + "\n");
  if (!vcd.is_open()) return status;
  const int ended =
      finish_line_vcd(vcd, machine.get(), options, exit_code, status, program_name(argc, argv));
  if (ended != status) outcome.check_status = kCheckFailed;
  return ended;
}
}  // namespace

}  // namespace zed::posix
