/*
 * Builds a fresh drive folder for one DOSBox run, starts the emulator on it as a child process and
 * waits for its exit or the time-out. run_dosbox does the work in order: programs copied in, the
 * test's files, RUN.BAT and dosbox.conf written, environment built, child spawned, child reaped.
 * The guest reports back through files in that folder, which RunResult::file reads after the run.
 * The small builders above it return text for the batch file and the configuration.
 */
#include "dosbox_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zed::dosbox {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
  // A name in RunSpec::files may hold subfolders; they are made here.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A time zone whose local time of day is now `local_time` seconds after midnight, so the BIOS
// tick count that DOSBox starts from it is where the test wants it (away from midnight, or just
// before it).
std::string time_zone(int local_time) {
  // Example for local noon (43200): at 15:30 UTC (55800) the offset is 12600, giving
  // "TZ=ZED+3:30:00". At 01:00 UTC (3600) it is first 46800, then less a day -39600, giving
  // "TZ=ZED-11:00:00".
  constexpr int kDay = 24 * 3600;
  time_t now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  int utc_time = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
  // POSIX: local = UTC - offset; kept within half a day either way.
  int offset = ((utc_time - local_time) % kDay + kDay) % kDay;
  if (offset >= kDay / 2) offset -= kDay;
  // The sign is printed apart from the digits: an offset of -1800 has 0 whole hours, and would
  // lose its minus in a plain division.
  int magnitude = offset < 0 ? -offset : offset;
  char zone[32];
  std::snprintf(zone, sizeof zone, "TZ=ZED%c%d:%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600,
                magnitude / 60 % 60, magnitude % 60);
  return zone;
}

// The closing `exit` ends DOSBox once RUN.BAT returns, and that is the end run_dosbox waits for; a
// command that hangs in the batch runs into the time-out.
std::string config(const fs::path& folder, const RunSpec& spec) {
  std::ostringstream c;
  c << "[sdl]\nfullscreen=false\noutput=surface\n"
    << "[dosbox]\nmachine=svga_s3\nmemsize=4\n"
    << "[render]\nframeskip=10\n"
    << "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 5000\n"
    << "[mixer]\nnosound=true\n"
    << "[midi]\nmpu401=none\nmididevice=none\n"
    << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
    << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    << "[joystick]\njoysticktype=none\n"
    << "[serial]\nserial1=" << spec.serial1 << "\nserial2=" << spec.serial2 << "\n"
    << "serial3=" << spec.serial3 << "\nserial4=disabled\n"
    << "[dos]\nxms=false\nems=false\numb=false\n"
    << "[ipx]\nipx=false\n"
    // The commands live in RUN.BAT: [autoexec] is capped at 4 KiB.
    << "[autoexec]\nmount c \"" << folder.string() << "\"\nc:\ncall RUN.BAT\nexit\n";
  return c.str();
}

}  // namespace

// A file the run never made gives nullopt, an empty one gives "", so tests can tell the two apart.
std::optional<std::string> RunResult::file(const std::string& name) const {
  std::ifstream in(fs::path(folder) / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string dosbox_program() {
  const std::string program = ZED_DOSBOX_PROGRAM;
  if (!program.empty() && ::access(program.c_str(), X_OK) == 0) return program;
  return "";
}

std::string dos_build_dir() {
  return ZED_DOS_BUILD_DIR;
}

std::string nullmodem_line(unsigned port, bool usedtr) {
  std::string line =
      "nullmodem server:127.0.0.1 port:" + std::to_string(port) + " transparent:0 txdelay:0";
  if (usedtr) line += " usedtr:1";
  return line;
}

// IF ERRORLEVEL 1 holds for 1 and above, so the jump must come first and what falls through is 0.
std::vector<std::string> record_exit_code() {
  return {"IF ERRORLEVEL 1 GOTO codenz", "echo 0>CODE.TXT", "GOTO codedone", ":codenz",
          "echo not 0>CODE.TXT",         ":codedone"};
}

RunResult run_dosbox(const std::string& name, const RunSpec& spec) {
  RunResult result;
  fs::path folder = fs::path(ZED_DOSBOX_RUNS_DIR) / name;
  // Files of an earlier run under the same name would otherwise pass for results of this one.
  fs::remove_all(folder);
  fs::create_directories(folder);
  result.folder = folder.string();

  const fs::path build = dos_build_dir();
  std::error_code missing;
  fs::copy_file(build / "ZED.COM", folder / "ZED.COM", missing);
  // The first failure is kept: a later copy that succeeds would clear `missing`, so copying stops
  // there.
  for (const char* helper : kHelpers) {
    if (!missing) fs::copy_file(build / "programs" / helper, folder / helper, missing);
  }
  if (missing) {
    result.missing = "the DOS build in " + build.string() + " is incomplete (" + missing.message() +
                     "): cmake --preset dos && cmake --build --preset dos";
    return result;
  }
  // Written after the programs and before RUN.BAT and dosbox.conf, so a test's file can replace a
  // helper but not those two.
  for (const auto& [file, bytes] : spec.files) write_file(folder / file, bytes);
  std::vector<std::string> batch = {"@echo off"};
  batch.insert(batch.end(), spec.batch.begin(), spec.batch.end());
  write_file(folder / "RUN.BAT", dos_lines(batch));
  write_file(folder / "dosbox.conf", config(folder, spec));

  // The environment: ours, with HOME on the run folder (DOSBox writes no configuration of the
  // user's), SDL's dummy drivers and the time zone.
  std::vector<std::string> env_strings = {"HOME=" + folder.string(), "SDL_VIDEODRIVER=dummy",
                                          "SDL_AUDIODRIVER=dummy", time_zone(spec.local_time)};
  // Names set above, and DISPLAY, are left out of the copy, so the child sees no second value for
  // them.
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (key != "HOME" && key != "SDL_VIDEODRIVER" && key != "SDL_AUDIODRIVER" && key != "TZ" &&
        key != "DISPLAY") {
      env_strings.push_back(entry);
    }
  }
  // These pointers reach into env_strings, which must not grow or change from here until the
  // spawn.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = dosbox_program();
  std::string conf = (folder / "dosbox.conf").string();
  std::string log = (folder / "dosbox.log").string();
  std::vector<char*> argv = {program.data(), const_cast<char*>("-conf"), conf.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the open of 1, so errors join the output in dosbox.log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error directly; with no child to wait for, status stays -1.
  if (spawned != 0) return result;

  // Waits on a process descriptor, so the time-out needs no polling loop.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  pollfd exited{pidfd, POLLIN, 0};
  const int timeout_ms = static_cast<int>(spec.timeout.count() * 1000);
  // Stays negative without a descriptor, which leads to the kill below rather than an endless
  // waitpid.
  int ready = -1;
  if (pidfd >= 0) {
    do ready = ::poll(&exited, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
  }
  if (ready <= 0) {
    ::kill(pid, SIGKILL);
    result.timed_out = true;
  }
  if (pidfd >= 0) ::close(pidfd);
  // A killed child is reaped too, so no zombie is left; having ended by a signal, it gives status
  // -1.
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace zed::dosbox
