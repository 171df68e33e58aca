// One run of the hook utility on a home, and what follows it: the home put back, the account
// on standard error (unless --quiet), and the exit status. The zed program and the tests that
// run it in-process on virtual time share these steps.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/charset.h"
#include "platform/host/session.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::program {

// The run itself on `home` (null: an empty bus), with --keep-dtr handed to the utility for
// this run only. Returns the run's exit code.
int run_on(const HostOptions& options, Home* home, host::HostConsole& console);

// After the run, once the terminal is put back: the home's after_run, the account and the
// warnings on `err` (and the timing diagram in `charset`, the locale's, unless `diagram` is
// false: the journal gets none; on a terminal of `columns`, as write_line_diagram has it), then
// the exit status.
int finish_run(const HostOptions& options, Home* home, int run_code, std::FILE* err,
               const std::string& program, host::Charset charset, bool diagram = true,
               int columns = 0);

}  // namespace zed::program
