// One headless DOSBox run: a fresh folder as drive C with ZED.COM and the helper programs, a
// batch file of the test's commands, a time-out, and the files the run left behind.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zed::dosbox {

struct RunSpec {
  std::vector<std::string> batch;            // RUN.BAT, one command a line (after @echo off)
  std::map<std::string, std::string> files;  // more files for drive C: path and bytes
  std::string serial1 = "disabled";          // the [serial] settings for COM1 to COM3
  std::string serial2 = "disabled";
  std::string serial3 = "disabled";
  std::chrono::seconds timeout{40};
  // The local time of day DOSBox finds at start (and so the BIOS tick count), in seconds after
  // midnight: noon unless a test wants to cross midnight.
  int local_time = 12 * 3600;
};

struct RunResult {
  std::string folder;
  bool timed_out = false;
  int status = -1;      // DOSBox's exit status
  std::string missing;  // why the run could not start, when it could not
  std::optional<std::string> file(const std::string& name) const;
};

// The DOSBox program to use; empty when there is none.
std::string dosbox_program();
// Where the DOS build put ZED.COM (and programs/ its helpers).
std::string dos_build_dir();

// Runs DOSBox on a folder named for the test (made afresh) and waits for it to end, killing it
// at the time-out.
RunResult run_dosbox(const std::string& name, const RunSpec& spec);

// The serial setting of a null-modem line to a peer listening on 127.0.0.1.
std::string nullmodem_line(unsigned port, bool usedtr);

// RUN.BAT lines that record the exit code of the command before them in CODE.TXT, as "0" or
// "not 0" (no redirection on an IF line: DOS would open the file even when the test fails).
std::vector<std::string> record_exit_code();

// The helper programs a run folder gets besides ZED.COM.
constexpr const char* kHelpers[] = {"MARKER.COM", "RAISE.COM", "DUMP.COM",    "PROBE.COM",
                                    "LAUNCH.COM", "STUFF.COM", "KEYS.COM",    "BREAK.COM",
                                    "GAP.COM",    "ZED86.COM", "MACHINE.COM", "MASK.COM",
                                    "ABORT.COM",  "POKE.COM",  "VECTORS.COM", "FREEZE.COM"};

}  // namespace zed::dosbox
