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

// The diagram of the line the run opened, in `charset` (the locale's); nothing without one. On
// a terminal `columns` wide (0: no terminal, no limit) a diagram wider than that is left out,
// with one line that says where to see it.
void write_line_diagram(std::FILE* out, const Home* home, host::Charset charset, int columns = 0);

// The run's waveform goes into `vcd` and takes its file's place, unless the run failed (it
// ended with 1): then the file is left as it was. Returns `status`, or 1 when the file could
// not be written (with a line on standard error naming it).
int finish_line_vcd(host::ReplacementFile& vcd, const Home* home, const HostOptions& options,
                    int run_code, int status, const std::string& program);

}  // namespace zed::program
