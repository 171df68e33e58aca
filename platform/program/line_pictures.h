// The pictures of a run's line, for the zed program: the timing diagram after the account, and
// the --vcd waveform file. Both are drawn from the home's record of the line.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/charset.h"
#include "platform/host/replacement_file.h"
#include "platform/program/home.h"
#include "platform/program/options.h"

namespace zed::program {

// The diagram of the line the run opened, in `charset` (the locale's); nothing without one.
void write_line_diagram(std::FILE* out, const Home* home, host::Charset charset);

// The run's waveform goes into `vcd` and takes its file's place, unless the run failed (it
// ended with 1): then the file is left as it was. Returns `status`, or 1 when the file could
// not be written (with a line on standard error naming it).
int finish_line_vcd(host::ReplacementFile& vcd, const Home* home, const HostOptions& options,
                    int run_code, int status, const std::string& program);

}  // namespace zed::program
