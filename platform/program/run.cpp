#include "platform/program/run.h"

#include <cstdio>

#include "platform/line/line_account.h"
#include "platform/program/exit_status.h"
#include "platform/program/line_pictures.h"
#include "platform/program/messages.h"
#include "platform/program/one_run.h"
#include "platform/program/port_placement.h"

namespace zed::program {

namespace {
constexpr int kMachineExitStatus = 1;

// The title box's rows at the top of the screen.
constexpr int kTitleRows = 3;

// The last row of the screen below the title with text on it, without the blanks around it:
// the run's result; empty when the run ended before it wrote one.
std::string last_screen_line(const host::Screen& screen) {
  for (int row = host::kRows; row > kTitleRows; --row) {
    std::string text;
    for (int col = 1; col <= host::kColumns; ++col) {
      const uint8_t ch = screen.cell(row, col).ch;
      text += ch >= ' ' && ch < 0x7F ? static_cast<char>(ch) : ' ';
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  return "";
}
}  // namespace

RunOutcome run_program(int argc, const char* const* argv, const std::string& program,
                       OsProgram& os) {
  RunOutcome outcome;
  auto ended = [&outcome](int status) {
    outcome.status = status;
    return outcome;
  };
  HostOptions options;
  OptionsResult parsed = parse_host_options(argc, argv, options);
  outcome.told = true;
  outcome.check_status = kUsageExitStatus;
  outcome.checked = options.check;
  if (!parsed.ok) {
    os.print(stderr, parsed.error);
    return ended(kUsageExitStatus);
  }
  if (!parsed.warning.empty()) os.print(stderr, parsed.warning);
  outcome.on_hook = options.command_tail.find_first_of("xX") != std::string::npos;
  if (options.show_help || options.show_version) outcome.told = false;
  if (options.show_help) {
    os.print(stdout, usage_text(program, os.help_words()));
    return ended(0);
  }
  if (options.show_version) {
    os.print(stdout, version_text());
    return ended(0);
  }

  // Read before the run: reading the arguments again sets the utility's variables afresh.
  const std::string short_option = short_option_note(first_argument(options.command_tail));
  const std::string advice = short_option.empty() || !options.device.empty()
                                 ? arguments_advice(options.command_tail, options.device)
                                 : "";

  if (!options.device.empty()) {
    const std::string refusal = os.refused_device(options);
    if (!refusal.empty()) {
      os.print(stderr, program + ": " + refusal + "\n");
      return ended(kUsageExitStatus);
    }
  }
  // The simulated PC touches nothing real and is made first: where its UARTs sit is what the
  // placement rule keeps clear of. A device is opened only once the port has passed.
  os.clock();
  std::string home_error;
  std::unique_ptr<Home> home;
  if (options.device.empty()) home = os.make_home(options, home_error);
  const std::string refusal = refused_port(options.command_tail, home ? &home->machine() : nullptr);
  if (!refusal.empty()) {
    os.print(stderr, program + ": " + refusal + "\n");
    return ended(kUsageExitStatus);
  }

  // A waveform file that cannot be written is known before anything is opened or sent.
  std::unique_ptr<host::ReplacementFile> vcd = os.replacement_file();
  if (!options.vcd.empty()) {
    std::string error;
    if (!vcd->open(options.vcd, error)) {
      os.print(stderr, program + ": " + error + "\n");
      return ended(kUsageExitStatus);
    }
  }

  if (!options.device.empty()) home = os.make_home(options, home_error);
  if (!home && !home_error.empty()) {
    os.print(stderr, program + ": " + home_error + "\n");
    outcome.check_status = kCheckFailed;
    return ended(kMachineExitStatus);
  }

  std::string stopped_wait;
  std::string result_line;
  const int exit_code = os.with_console([&](host::HostConsole& console) {
    const int code = run_on(options, home.get(), console);
    result_line = last_screen_line(console.screen());
    stopped_wait = console.stopped_wait();
    if (console.program_failed()) stopped_wait = no_uart_answers(options.command_tail);
    return code;
  });
  // The line is let go by now: the screen's last words may take their time.
  os.console_put_back();
  const int columns = os.error_columns();
  const int status = finish_run(options, home.get(), exit_code, stderr, program,
                                os.diagram_charset(), os.diagram(), columns);
  HostOptions checked = options;
  checked.check = true;
  outcome.check_status = exit_status(checked, exit_code, home.get());
  // Said once the terminal and the device are back as found, like any other failure.
  if (!advice.empty()) os.print(stderr, program + ": " + advice + "\n");
  if (!short_option.empty()) os.print(stderr, program + ": " + short_option + "\n");
  if (!stopped_wait.empty()) os.print(stderr, program + ": " + stopped_wait + "\n");
  // A person who did not name a device is told that nothing real was touched.
  if (options.device.empty() && !options.quiet && home && home->port_taken() &&
      os.errors_read_by_person())
    os.print(stderr, program + ": " + simulated_run_note(os.help_words()) + "\n");
  // On a terminal the account and the diagram push the screen up and away: its result and the
  // account's answer are the last two lines.
  if (columns > 0 && !options.quiet && home && home->port_taken() && !result_line.empty()) {
    const line::LineRecord* record = home->line_record();
    const std::string answer =
        record ? line::verdict_of(*record, exit_code != 0) : line::kNoUartVerdict;
    os.print(stderr, result_line + "\n  " + answer + "\n");
  }
  if (!vcd->is_open()) return ended(status);
  const int last = finish_line_vcd(*vcd, home.get(), options, exit_code, status, program);
  if (last != status) outcome.check_status = kCheckFailed;
  return ended(last);
}

}  // namespace zed::program
