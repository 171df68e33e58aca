#include "platform/windows/program.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/session.h"
#include "platform/host/windows/locale_charset.h"
#include "platform/host/windows/replacement_file.h"
#include "platform/host/windows/wide_text.h"
#include "platform/host/windows/win_clock.h"
#include "platform/program/options.h"
#include "platform/program/run.h"
#include "platform/windows/console_events.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/console_output.h"
#include "platform/windows/console_text.h"
#include "platform/windows/home.h"
#include "platform/windows/port_name.h"
#include "platform/windows/windows_help.h"

namespace zed::windows {

namespace {
constexpr int kClosedExitStatus = 1;

// NO_COLOR counts when set to anything but the empty text.
bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return !(no_colour && *no_colour);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

namespace {
// The Windows program's part of a run: COM port names, the COM port home, the console or
// redirected streams, a console close that ends the run.
class WindowsProgram final : public program::OsProgram {
 public:
  std::string refused_device(const program::HostOptions& options) override {
    if (com_port_name(options.device, port_)) return "";
    return refused_device_name(options.device);
  }
  host::Clock& clock() override {
    if (!clock_) {
      clock_.emplace();
      // A console close ends the run as a failed one, from the next wait.
      clock_->end_when(ConsoleEvents::end_asked, [] {
        if (host::HostConsole* console = host::current_console())
          console->finish(kClosedExitStatus);
      });
    }
    return *clock_;
  }
  std::unique_ptr<program::Home> make_home(const program::HostOptions& options,
                                           std::string& error) override {
    return windows::make_home(options, port_, clock(), error);
  }
  std::unique_ptr<host::ReplacementFile> replacement_file() override {
    return std::make_unique<host::windows::ReplacementFile>();
  }
  int with_console(const std::function<int(host::HostConsole&)>& run) override {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::unique_ptr<host::KeySource> keys;
    if (is_console(in)) {
      keys = std::make_unique<ConsoleKeyboard>(in);
    } else {
      keys = std::make_unique<RedirectedKeyboard>(in);
    }
    ScreenOutput output(colour_wanted());
    host::HostConsole console(clock(), *keys, output.renderer());
    return run(console);
  }
  // From here on what goes to standard error (the account, the diagram, the last messages)
  // reaches a console as UTF-16, once this program is done with.
  void console_put_back() override { errors_.emplace(); }
  host::Charset diagram_charset() override { return host::windows::locale_charset(); }
  // Known at the start: once console_put_back gathers standard error it is no console.
  bool errors_read_by_person() const override { return errors_on_console_; }
  const program::HelpWords& help_words() const override { return windows_help_words(); }
  void print(std::FILE* stream, const std::string& text) override {
    // In order with what is gathered meanwhile.
    if (errors_ && stream == stderr) {
      std::fputs(text.c_str(), stream);
      return;
    }
    write_text(stream, text);
  }

 private:
  ComPortName port_;
  std::optional<host::windows::WinClock> clock_;
  std::optional<ConsoleErrors> errors_;
  const bool errors_on_console_ = is_console(GetStdHandle(STD_ERROR_HANDLE));
};
}  // namespace

int run_zed(int argc, const char* const* argv) {
  const std::string program = argc > 0 && argv[0] ? argv[0] : "zed";
  ConsoleEvents events;
  WindowsProgram os;
  return program::run_program(argc, argv, program, os).status;
}

int run_zed_program(int argc, const wchar_t* const* argv) {
  std::vector<std::string> words{"zed"};
  for (int i = 1; i < argc; ++i) words.push_back(host::windows::narrow(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  int status = run_zed(static_cast<int>(pointers.size()), pointers.data());
  if (ConsoleEvents::end_asked()) status = kClosedExitStatus;
  ConsoleEvents::run_over();
  return status;
}

}  // namespace zed::windows
