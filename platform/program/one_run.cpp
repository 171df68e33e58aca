/*
 * Runs the utility on a home, then reports: run_on comes first, because it hands the home the
 * console's marks before finish_run asks for the account.
 */
#include "platform/program/one_run.h"

#include "app/hook.h"
#include "platform/host/machine.h"
#include "platform/host/printable.h"
#include "platform/program/exit_status.h"
#include "platform/program/line_pictures.h"

namespace zed::program {

int run_on(const HostOptions& options, Home* home, host::HostConsole& console) {
  host::install_machine(home ? &home->machine() : nullptr);
  keep_dtr = options.keep_dtr ? 1 : 0;
  const int code = host::run_program(console, options.command_tail, [home] {
    if (home) home->release();
  });
  // The setting outlives the run, so it is cleared for the next one in the same process.
  keep_dtr = 0;
  host::install_machine(nullptr);
  if (home) home->note_run_marks(RunMarks{console.key_ended_at(), console.key_ended_pauses()});
  return code;
}

int finish_run(const HostOptions& options, Home* home, int run_code, std::FILE* err,
               const std::string& /*program*/, host::Charset charset, bool diagram, int columns) {
  // Runs even with --quiet, which drops only the account and the diagram.
  if (home) home->after_run();
  if (home && !options.quiet) {
    home->write_account(err, options, run_code);
    if (diagram) write_line_diagram(err, home, charset, columns);
  }
  std::fflush(err);
  return exit_status(options, run_code, home);
}

}  // namespace zed::program
