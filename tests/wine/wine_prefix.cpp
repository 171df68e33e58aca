/*
 * Runs Windows programs under Wine in child processes whose mount namespace hides the machine's
 * serial ports, and collects their status and output. The constructor checks what is needed, then
 * starts a Wine server and brings up a prefix kept for this test program; at the first failure it
 * stores a reason and stops. After that, start launches a run with its files in the scratch
 * directory, and finish waits for it and reads them back; run does both. Tools and test runs alike
 * go through spawn, so they share the same sandbox.
 */
#include "wine_prefix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zed::wine {

namespace {
// Every /dev/ttyS* becomes /dev/null in the run's own mount namespace, then the command runs.
constexpr const char* kSandbox =
    "for d in /dev/ttyS*; do [ -e \"$d\" ] || continue; mount --bind /dev/null \"$d\" || exit 97; "
    "done; exec \"$@\"";
// Must stay equal to the 97 written in kSandbox; finish turns it into -1, so a failed mount isn't
// taken for a status of zed.exe.
constexpr int kSandboxFailed = 97;

// The monotonic clock keeps time limits right when the system time is changed.
double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The word "sandbox" becomes the script's $0, so the command begins at $1 and "$@" passes it on
// whole; without it the command's first word would be lost. Each stage replaces itself by exec, so
// the pid from fork ends up as the command's own.
std::vector<std::string> sandboxed(const std::vector<std::string>& command) {
  std::vector<std::string> full = {"unshare", "--mount", "--propagation", "private",
                                   "sh",      "-c",      kSandbox,        "sandbox"};
  full.insert(full.end(), command.begin(), command.end());
  return full;
}
}  // namespace

// Only the exact text "true" counts; CI unset or set to "1" gives false.
bool wine_missing_fails() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Built on the first call and destroyed at normal program exit, which is when the server is
// stopped.
WinePrefix& WinePrefix::get() {
  static WinePrefix prefix;
  return prefix;
}

WinePrefix::WinePrefix() {
  if (!exists(ZED_WINE_PROGRAM)) {
    reason_ = "Wine not found (" ZED_WINE_PROGRAM "): zed.exe runs under Wine skipped";
    return;
  }
  if (!exists(ZED_WINDOWS_EXE)) {
    reason_ = "no " ZED_WINDOWS_EXE " (cmake --preset windows): zed.exe runs skipped";
    return;
  }
  // Inside the namespace each /dev/ttyS* is /dev/null (major 1, minor 3): looked at, never
  // opened.
  if (!run_tool({"sh", "-c",
                 "for d in /dev/ttyS*; do [ -e \"$d\" ] || continue; "
                 "[ \"$(stat -L -c %t:%T \"$d\")\" = 1:3 ] || exit 1; done"})) {
    // One reason covers several failures, since run_tool is false alike when unshare is refused,
    // when a bind mount fails and when a port still isn't the null device.
    reason_ =
        "no mount namespace of its own (unshare --mount, as root) to keep Wine off the "
        "machine's serial ports: zed.exe runs skipped";
    return;
  }
  // Named after the running program, so different test programs don't share a prefix or overwrite
  // each other's run files.
  prefix_ = std::string(ZED_WINE_DIR) + "/" + program_invocation_short_name + "-prefix";
  dosdevices_ = prefix_ + "/dosdevices";
  scratch_ = std::string(ZED_WINE_DIR) + "/" + program_invocation_short_name + "-runs";
  mkdir(ZED_WINE_DIR, 0755);
  mkdir(prefix_.c_str(), 0755);
  mkdir(scratch_.c_str(), 0755);
  // With -p the server stays up between runs instead of ending with its last client. Started
  // through run_tool, it has the serial ports masked as well.
  server_up_ = run_tool({ZED_WINESERVER, "-p"});
  // Makes the prefix the first time (about 10 s), brings it up to date after that.
  if (!server_up_ || !run_tool({ZED_WINE_PROGRAM, "wineboot", "-u"})) {
    reason_ = "wineboot failed for " + prefix_;
    return;
  }
  // The machine's own ports are no business of the tests.
  for (int n = 1; n <= 4; ++n) unlink_port(n);
}

// Depends on server_up_, not on reason_: a server whose wineboot failed must be stopped too.
WinePrefix::~WinePrefix() {
  if (server_up_) run_tool({ZED_WINESERVER, "-k"});
}

// The old link goes first because symlink fails on an existing name. Number 5 gives
// dosdevices/com5. A failure is only printed, and the caller isn't told.
void WinePrefix::link_port(int number, const std::string& target) const {
  unlink_port(number);
  const std::string link = dosdevices_ + "/com" + std::to_string(number);
  if (symlink(target.c_str(), link.c_str()) != 0) std::perror(link.c_str());
}

void WinePrefix::unlink_port(int number) const {
  const std::string link = dosdevices_ + "/com" + std::to_string(number);
  unlink(link.c_str());
}

std::vector<std::string> WinePrefix::wine_environment(const RunSpec& spec) const {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    // The preloaded library is for the run that asks for it, not for the tools.
    if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0) continue;
    // Inherited values must go, since getenv returns the first match and would hide the ones
    // appended below. The compared length takes in the "=", so longer names with the same
    // beginning are kept.
    if (std::strncmp(*e, "WINEPREFIX=", 11) == 0) continue;
    if (std::strncmp(*e, "WINEDEBUG=", 10) == 0) continue;
    environment.push_back(*e);
  }
  environment.push_back("WINEPREFIX=" + prefix_);
  // Silences Wine's own messages, which would otherwise mix with the standard error that tests
  // compare exactly.
  environment.push_back("WINEDEBUG=-all");
  environment.insert(environment.end(), spec.environment.begin(), spec.environment.end());
  return environment;
}

// Returns the child's pid, or -1 when fork fails; the child never returns from here. A negative
// descriptor leaves that stream as inherited.
int WinePrefix::spawn(const std::vector<std::string>& command,
                      const std::vector<std::string>& environment, int in, int out, int err) const {
  const std::vector<std::string> full = sandboxed(command);
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child leads a new session and process group, which finish needs to kill the whole group
  // and the ioctl below needs to take a terminal.
  setsid();
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  // Equal descriptors mean a terminal run. run_tool also passes equal ones, but for /dev/null the
  // call just fails, and the result is ignored.
  if (in >= 0 && in == out) ioctl(0, TIOCSCTTY, 0);
  std::vector<char*> argv;
  for (const std::string& word : full) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& word : environment) envp.push_back(const_cast<char*>(word.c_str()));
  envp.push_back(nullptr);
  execvpe(argv[0], argv.data(), envp.data());
  // Reached only if exec failed. Plain exit would run this copy's static destructors, and with
  // them stop the parent's Wine server.
  _exit(127);
}

// Waits without a time limit. A failed exec, a signal and a nonzero status all give false.
bool WinePrefix::run_tool(const std::vector<std::string>& command) const {
  RunSpec none;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = spawn(command, wine_environment(none), null, null, null);
  close(null);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns without waiting; the pid and both paths are meant for finish. With runs_ at 2 the files
// are run3.in, run3.out and run3.err. A terminal run gets the paths too, but its output goes to
// the terminal.
int WinePrefix::start(const RunSpec& spec, std::string& out_path, std::string& err_path) const {
  const std::string base = scratch_ + "/run" + std::to_string(++runs_);
  out_path = base + ".out";
  err_path = base + ".err";
  const std::string in_path = base + ".in";
  {
    // The block closes the stream, so the input is on file before it is opened for reading.
    std::ofstream input(in_path, std::ios::binary);
    input << spec.input;
  }
  int in = spec.terminal >= 0 ? spec.terminal : open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = spec.terminal >= 0 ? spec.terminal
                               : open(out_path.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  int err = spec.terminal >= 0 ? spec.terminal
                               : open(err_path.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::vector<std::string> command = {ZED_WINE_PROGRAM, spec.program};
  command.insert(command.end(), spec.args.begin(), spec.args.end());
  const int pid = spawn(command, wine_environment(spec), in, out, err);
  // Only descriptors opened here are closed; the terminal belongs to the caller.
  if (spec.terminal < 0) {
    close(in);
    close(out);
    close(err);
  }
  return pid;
}

// Polls every 10 ms, with the limit in seconds counted from this call.
RunResult WinePrefix::finish(int pid, const std::string& out_path, const std::string& err_path,
                             double limit) const {
  RunResult result;
  const double began = now_seconds();
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (now_seconds() - began > limit) {
      // The negative pid reaches the whole group, children of Wine included. The result then keeps
      // its default status, and the output files aren't read.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.seconds = now_seconds() - began;
      return result;
    }
    usleep(10000);
  }
  result.seconds = now_seconds() - began;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (result.status == kSandboxFailed) result.status = -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

RunResult WinePrefix::run(const RunSpec& spec) const {
  std::string out_path;
  std::string err_path;
  const int pid = start(spec, out_path, err_path);
  return finish(pid, out_path, err_path, spec.limit);
}

}  // namespace zed::wine
