/*
 * Runs the program once, with or without a machine, and reports on it afterwards: run_on sets the
 * state the run needs and clears it again, and finish_run takes the code that run_on returned,
 * writes the account and derives the exit status.
 */
#include "platform/posix/one_run.h"

#include "app/hook.h"
#include "platform/host/machine.h"
#include "platform/host/printable.h"
#include "platform/posix/exit_status.h"
#include "platform/posix/line_pictures.h"

namespace zed::posix {

int run_on(const HostOptions& options, HostMachine* machine, host::HostConsole& console) {
  host::install_machine(machine ? &machine->machine() : nullptr);
  keep_dtr = options.keep_dtr ? 1 : 0;
  const int code = host::run_program(console, options.command_tail, [machine] {
    if (machine) machine->release();
  });
  // Both settings outlast the call, so they are cleared here; a later run would otherwise start
  // with this machine and this keep_dtr.
  keep_dtr = 0;
  host::install_machine(nullptr);
  return code;
}

int finish_run(const HostOptions& options, HostMachine* machine, int run_code, std::FILE* err,
               const std::string& program, bool diagram) {
  if (machine) machine->after_run();
  // Quiet drops the account and the diagram, but not the warning below.
  if (machine && !options.quiet) {
    machine->write_account(err, options, run_code);
    if (diagram) write_line_diagram(err, machine);
  }
  if (!machine && !options.device.empty()) {
    // A warning, not a note: the device the user named was not used.
    std::fprintf(err, "%s: the arguments name no usable port; %s was not opened\n", program.c_str(),
                 host::printable(options.device).c_str());
  }
  std::fflush(err);
  return exit_status(options, run_code, machine);
}

}  // namespace zed::posix
