// zed.exe under Wine for the tests: one private prefix per test program (under the build
// folder, made once with wineboot and kept), its wineserver kept up (wineserver -p) for the
// program's length and ended with wineserver -k. A fresh prefix names the machine's own serial
// ports (com1 is /dev/ttyS0); those links are removed before any run, and every Wine process
// runs in a mount namespace of its own where each /dev/ttyS* is /dev/null, so nothing of Wine's
// can reach the machine's ports. COM5 and up are the tests' pseudo-terminals.
#pragma once

#include <string>
#include <vector>

namespace zed::wine {

struct RunResult {
  int status = -1;  // the exit status, -1 when the run did not end
  std::string out;  // standard output and error, when they went to files
  std::string err;
  double seconds = 0;
};

struct RunSpec {
  std::string program = ZED_WINDOWS_EXE;  // zed.exe, or a probe around it
  std::vector<std::string> args;          // its arguments
  std::vector<std::string> environment;   // "NAME=value" added to Wine's
  int terminal = -1;                      // a pty slave for standard input, output and error
  std::string input;                      // else standard input's bytes (a file)
  double limit = 30;                      // seconds before the run counts as hung
};

class WinePrefix {
 public:
  // The prefix of this test program, set up at the first call; empty reason() when usable.
  static WinePrefix& get();
  const std::string& reason() const { return reason_; }
  const std::string& dosdevices() const { return dosdevices_; }

  // Links COMn of the prefix to `target` (a pty slave), replacing what was there.
  void link_port(int number, const std::string& target) const;
  void unlink_port(int number) const;

  RunResult run(const RunSpec& spec) const;
  // Starts a run and returns its process id; finish() waits for it.
  int start(const RunSpec& spec, std::string& out_path, std::string& err_path) const;
  RunResult finish(int pid, const std::string& out_path, const std::string& err_path,
                   double limit) const;

  ~WinePrefix();

 private:
  WinePrefix();
  std::vector<std::string> wine_environment(const RunSpec& spec) const;
  int spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            int in, int out, int err) const;
  bool run_tool(const std::vector<std::string>& command) const;

  std::string reason_;
  std::string prefix_;
  std::string dosdevices_;
  std::string scratch_;
  bool server_up_ = false;
  mutable int runs_ = 0;
};

// One line for a test that cannot run: skipped outside CI, a failure in CI.
bool wine_missing_fails();

}  // namespace zed::wine
