#include "platform/posix/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/charset.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/posix/real_clock.h"
#include "platform/host/posix/replacement_file.h"
#include "platform/host/posix/way_out.h"
#include "platform/host/printable.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/error_output.h"
#include "platform/posix/home.h"
#include "platform/posix/journal_form.h"
#include "platform/posix/keyboards.h"
#include "platform/posix/output_writer.h"
#include "platform/posix/own_terminal.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/terminal_output.h"
#include "platform/posix/terminal_session.h"
#include "platform/posix/terminal_size.h"
#include "platform/program/options.h"
#include "platform/program/run.h"
#include "platform/terminal/screen_form.h"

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
  host::posix::RealClock clock;
  return run_zed(argc, argv, clock);
}

namespace {
// The Linux program's part of a run: the own-terminal check, the tty home, the terminal session
// or plain streams, output that never holds the run up.
class LinuxProgram final : public program::OsProgram {
 public:
  LinuxProgram(host::Clock& clock, OutputWriter& out, bool journal_screen, bool journal_errors)
      : clock_(clock),
        out_(out),
        journal_screen_(journal_screen),
        journal_errors_(journal_errors) {}

  std::string refused_device(const program::HostOptions& options) override {
    if (!is_own_terminal(options.device)) return "";
    return host::printable(options.device) + ": the terminal zed runs on cannot be its modem";
  }
  host::Clock& clock() override { return clock_; }
  std::unique_ptr<program::Home> make_home(const program::HostOptions& options,
                                           std::string& error) override {
    return posix::make_home(options, clock_, error);
  }
  std::unique_ptr<host::ReplacementFile> replacement_file() override {
    return std::make_unique<host::posix::ReplacementFile>();
  }
  int with_console(const std::function<int(host::HostConsole&)>& run) override {
    const bool keyboard_is_terminal = isatty(kIn) == 1;
    const bool screen_is_terminal = isatty(kOut) == 1;
    TerminalKeyboard terminal_keys(kIn, clock_);
    InputKeyboard input_keys(kIn);
    host::KeySource& keys =
        keyboard_is_terminal ? static_cast<host::KeySource&>(terminal_keys) : input_keys;
    // A terminal that cannot draw (TERM=dumb, unset, too small) gets the text as a pipe does.
    const terminal::ScreenForm form = screen_form(kOut, std::getenv("TERM"));
    charset_ = host::posix::locale_charset();
    TerminalOutput terminal_output(out_, kOut, form, colour_wanted(), charset_,
                                   TerminalSession::display_released);
    host::StreamRenderer stream_output(out_, charset_);
    JournalRenderer journal_output(out_, charset_);
    host::Renderer& output = screen_is_terminal ? static_cast<host::Renderer&>(terminal_output)
                             : journal_screen_  ? static_cast<host::Renderer&>(journal_output)
                                                : stream_output;
    TerminalSession session(kIn, keyboard_is_terminal, out_,
                            screen_is_terminal && form == terminal::ScreenForm::kDrawn);
    host::HostConsole console(clock_, keys, output);
    return run(console);
  }
  void console_put_back() override { out_.drain(); }
  host::Charset diagram_charset() override { return charset_; }
  // The journal gets no diagram.
  bool diagram() const override { return !journal_errors_; }
  bool errors_read_by_person() const override { return journal_errors_ || isatty(kErr) == 1; }
  int error_columns() const override {
    int columns = 0;
    int rows = 0;
    if (journal_errors_ || isatty(kOut) != 1 || !terminal_size(kErr, columns, rows)) return 0;
    return columns;
  }

 private:
  host::Clock& clock_;
  OutputWriter& out_;
  const bool journal_screen_;
  const bool journal_errors_;
  host::Charset charset_ = host::Charset::kAscii;
};

program::RunOutcome run_once(int argc, const char* const* argv, host::Clock& clock,
                             bool journal_screen, bool journal_errors) {
  // Every way out from here on puts back what the run changed.
  host::posix::WayOutSignals way_out;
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
  LinuxProgram os(clock, out, journal_screen, journal_errors);
  return program::run_program(argc, argv, program_name(argc, argv), os);
}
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
  const program::RunOutcome outcome =
      run_once(argc, argv, clock, journal_screen, journal_errors != nullptr);
  if (!journal_errors) return outcome.status;
  std::fflush(stdout);
  std::fclose(journal_errors);
  stderr = plain_errors;
  if (outcome.told) {
    const std::string last = journal_outcome(program_name(argc, argv), outcome.check_status,
                                             outcome.on_hook, outcome.checked);
    journal->write(last.data(), last.size());
  }
  journal->drain();
  return outcome.status;
}

}  // namespace zed::posix
