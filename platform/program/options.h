// The zed program's own command line: leading arguments that begin with "--" are options of
// the host, up to the first other argument or a lone "--"; the rest, joined with single
// spaces, is the command tail the hook utility reads.
#pragma once

#include <cstddef>
#include <string>

namespace zed::program {

struct HostOptions {
  bool show_help = false;     // --help
  bool show_version = false;  // --version
  std::string device;         // --device PATH: a real serial device behind the UART
  bool carrier = false;       // --carrier: the simulated modem starts in a call
  bool trace = false;         // --trace: the machine reports what it does
  bool check = false;         // --check: the exit status tells how the command went
  bool keep_dtr = false;      // --keep-dtr: DTR stays up after the command
  bool quiet = false;         // --quiet: no account and no notes on standard error
  std::string modem;          // --modem PROFILE: the simulated modem's kind; empty for hayes
  std::string vcd;            // --vcd FILE: the line as a waveform file
  std::string command_tail;
};

struct OptionsResult {
  bool ok;
  std::string error;  // for standard error, when not ok: what was wrong and where to look
  // For standard error when ok, or empty: a host option among ZED's own arguments, which it
  // becomes part of (its own help screen follows).
  std::string warning;
};

OptionsResult parse_host_options(int argc, const char* const* argv, HostOptions& options);

// What --help says that differs between the homes: the value --device takes and its line
// (nullptr: the Linux program's), lines of the home's own before the exit statuses, and where
// to read more.
struct HelpWords {
  const char* device_value = nullptr;
  const char* device_help = nullptr;
  const char* home_lines = "";
  const char* more = "See zed(1) for more.\n";
};

// The --help and --version texts.
std::string usage_text(const std::string& program, const HelpWords& home = HelpWords{});
std::string version_text();

// The longest command tail the utility can take (its texts count their length in 16 bits).
constexpr size_t kLongestCommandTail = 65535;

// The exit status for a command line the host cannot use.
constexpr int kUsageExitStatus = 2;

// The exit statuses with --check (kUsageExitStatus for a command line that cannot be used).
constexpr int kCheckAnswered = 0;     // sent, the modem answered OK (and ended as asked)
constexpr int kCheckFailed = 1;       // the device failed or is busy, no UART, or a wait ended
constexpr int kCheckCarrier = 3;      // a carrier was present: nothing sent
constexpr int kCheckNotAnswered = 4;  // sent, but ERROR, no answer, or not ended as asked

}  // namespace zed::program
