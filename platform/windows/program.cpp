#include "platform/windows/program.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/replacement_file.h"
#include "platform/host/session.h"
#include "platform/posix/line_pictures.h"
#include "platform/posix/one_run.h"
#include "platform/posix/options.h"
#include "platform/posix/port_placement.h"
#include "platform/windows/console_events.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/console_output.h"
#include "platform/windows/console_text.h"
#include "platform/windows/port_name.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win_clock.h"
#include "platform/windows/windows_help.h"
#include "platform/windows/windows_machine.h"

namespace zed::windows {

namespace {
constexpr int kMachineExitStatus = 1;
constexpr int kClosedExitStatus = 1;

// NO_COLOR counts when set to anything but the empty text.
bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return !(no_colour && *no_colour);
}

void print(std::FILE* stream, const std::string& text) {
  write_text(stream, text);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}
}  // namespace

int run_zed(int argc, const char* const* argv) {
  const std::string program = argc > 0 && argv[0] ? argv[0] : "zed";
  ConsoleEvents events;
  posix::HostOptions options;
  posix::OptionsResult parsed = posix::parse_host_options(argc, argv, options);
  if (!parsed.ok) {
    print(stderr, parsed.error);
    return posix::kUsageExitStatus;
  }
  if (!parsed.warning.empty()) print(stderr, parsed.warning);
  if (options.show_help) {
    print(stdout, posix::usage_text(program, windows_help_words()));
    return 0;
  }
  if (options.show_version) {
    print(stdout, posix::version_text());
    return 0;
  }

  ComPortName port;
  if (!options.device.empty() && !com_port_name(options.device, port)) {
    print(stderr, program + ": " + refused_device_name(options.device) + "\n");
    return posix::kUsageExitStatus;
  }
  WinClock clock;
  // A console close ends the run as a failed one, from the next wait.
  clock.end_when(ConsoleEvents::end_asked, [] {
    if (host::HostConsole* console = host::current_console()) console->finish(kClosedExitStatus);
  });
  // The simulated PC touches nothing real and is made first: where its UARTs sit is what the
  // placement rule keeps clear of. A port is opened only once the arguments have passed.
  std::string machine_error;
  std::unique_ptr<posix::HostMachine> machine;
  if (options.device.empty()) machine = make_machine(options, port, clock, machine_error);
  const std::string refusal =
      posix::refused_port(options.command_tail, machine ? &machine->machine() : nullptr);
  if (!refusal.empty()) {
    print(stderr, program + ": " + refusal + "\n");
    return posix::kUsageExitStatus;
  }

  // A waveform file that cannot be written is known before anything is opened or sent.
  host::ReplacementFile vcd;
  if (!options.vcd.empty()) {
    std::string error;
    if (!vcd.open(options.vcd, error)) {
      print(stderr, program + ": " + error + "\n");
      return posix::kUsageExitStatus;
    }
  }

  if (!options.device.empty()) machine = make_machine(options, port, clock, machine_error);
  if (!machine && !machine_error.empty()) {
    print(stderr, program + ": " + machine_error + "\n");
    return kMachineExitStatus;
  }

  int exit_code;
  std::string stopped_wait;
  {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::unique_ptr<host::KeySource> keys;
    if (is_console(in)) {
      keys = std::make_unique<ConsoleKeyboard>(in);
    } else {
      keys = std::make_unique<RedirectedKeyboard>(in);
    }
    ScreenOutput output(colour_wanted());
    host::HostConsole console(clock, *keys, output.renderer());
    exit_code = posix::run_on(options, machine.get(), console);
    stopped_wait = console.stopped_wait();
    if (console.program_failed()) stopped_wait = posix::no_uart_answers(options.command_tail);
  }
  // The account, the diagram and the last messages reach a console as UTF-16.
  ConsoleErrors errors;
  const int status = posix::finish_run(options, machine.get(), exit_code, stderr, program);
  // Said once the console and the port are back as found, like any other failure.
  if (!stopped_wait.empty()) std::fputs((program + ": " + stopped_wait + "\n").c_str(), stderr);
  if (!vcd.is_open()) return status;
  return posix::finish_line_vcd(vcd, machine.get(), options, exit_code, status, program);
}

int run_zed_program(int argc, const wchar_t* const* argv) {
  std::vector<std::string> words{"zed"};
  for (int i = 1; i < argc; ++i) words.push_back(narrow(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  int status = run_zed(static_cast<int>(pointers.size()), pointers.data());
  if (ConsoleEvents::end_asked()) status = kClosedExitStatus;
  ConsoleEvents::run_over();
  return status;
}

}  // namespace zed::windows
