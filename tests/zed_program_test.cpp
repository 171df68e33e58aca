// The zed program itself, started as a user starts it: from the top of the build folder, with
// standard input at its end and both outputs captured. The roads that wait in real time are
// run in-process on virtual time elsewhere; these are the ones that end at once.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Runs the built zed binary as a child process and compares its exit status and captured text with
// what each case expects. Both tests go through one helper, which makes a scratch folder, spawns
// the child with its outputs sent to files there, waits, reads the files back and removes the
// folder. The first test walks a table of command lines; the second looks at the waveform file a
// run leaves behind. Runs share nothing but the environment passed on through environ, so the
// order of the cases does not matter.
extern char** environ;

namespace {

// The default -1 also stands for a scratch folder that could not be made, a failed spawn and a
// child ended by a signal. The cases expect 0 to 3, so none of these can pass for a result.
struct Finished {
  int status = -1;  // the exit status, or -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing capture looks the same as a
// silent program. Binary mode keeps the "\r\n" endings that some cases match.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blocks until the child ends, with no time limit, so pass only arguments whose road finishes by
// itself with standard input at its end.
Finished run_zed(const std::vector<std::string>& args) {
  char folder[] = "/tmp/zed_program_XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string out_path = std::string(folder) + "/out";
  const std::string err_path = std::string(folder) + "/err";

  // A cross build's suite runs under an emulator, and so must the program it starts: the
  // emulator's words come first (none in a native build).
  std::vector<std::string> words;
  // Splits on whitespace only, without quoting: a runner of "emu -L dir" gives three words and zed
  // becomes the fourth, while a runner word with a space inside would be broken up.
  std::istringstream runner(ZED_PROGRAM_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(ZED_PROGRAM);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings held by words, so words must be complete by now: adding
  // to it later could move the strings and leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The child carries these out before the program starts. With files instead of pipes the child
  // cannot stall on a full pipe, and the parent can simply wait and read afterwards.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  // The p variant searches PATH, so a runner may be given as a bare name. Failure comes back as a
  // nonzero return value, and pid is then not to be used.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  Finished f;
  int status = 0;
  // The order matters: waitpid is reached only after a successful spawn, and status is decoded
  // only once this child has been reaped.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    f.status = WEXITSTATUS(status);
  }
  f.out = slurp(out_path);
  f.err = slurp(err_path);
  // Both files go first because rmdir removes only an empty folder.
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(folder);
  return f;
}

// The status must match exactly, while a text that is not empty may appear anywhere in its output.
struct ProgramCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* out_has;  // "" for an empty standard output
  const char* err_has;  // "" for an empty standard error
};

TEST(ZedProgram, EndsEachRoadWithItsStatusAndItsText) {
  // The longest command tail the host takes, and one character more.
  std::string longest(65535, ' ');
  // Four characters replace four, so the length stays 65535. The copy is taken before the last
  // space becomes X, so too_long has its X as character 65536 and longest has its own as character
  // 65535.
  longest.replace(0, 4, "COM2");
  std::string too_long = longest + "X";
  longest.back() = 'X';
  const ProgramCase cases[] = {
      {"65,535 characters: the road they name",
       {"--carrier", longest},
       0,
       "                     Carrier detected -- no command sent!\r\n",
       "At the end: off hook (line busy), carrier up"},
      {"65,536 characters: refused before anything is drawn",
       {"--carrier", too_long},
       2,
       "",
       "the arguments are longer than 65535 characters"},
      {"carrier road, with the modem's account",
       {"--carrier", "COM2"},
       0,
       "                     Carrier detected -- no command sent!\r\n",
       "At the end: off hook (line busy), carrier up"},
      {"empty command line: the help at once", {}, 0, "ZED version", ""},
      {"unusable arguments, input at its end: the prompt, then the end",
       {"Q"},
       0,
       "                            Press any key for help",
       ""},
      {"--help", {"--help"}, 0, "Usage: ", ""},
      {"--version", {"--version"}, 0, "1.5", ""},
      {"an unknown option, refused before anything is drawn",
       {"--frobnicate", "COM2"},
       2,
       "",
       "--frobnicate"},
      {"a device that is not there, refused before anything is drawn",
       {"--device", "/nonexistent/ttyZ", "COM2"},
       1,
       "",
       "/nonexistent/ttyZ: no such device"},
      {"an empty device path, refused as a usage error",
       {"--device", "", "COM2"},
       2,
       "",
       "option '--device' needs a PATH"},
      {"a device path that is a plain file",
       {"--device", ZED_PROGRAM, "COM2"},
       1,
       "",
       ": not a terminal device"},
      {"a device path that is a folder",
       {"--device", "/tmp", "COM2"},
       1,
       "",
       "/tmp: not a terminal device"},
      {"--check: the same device failure is 1",
       {"--check", "--device=/nonexistent/ttyZ", "COM2"},
       1,
       "",
       "/nonexistent/ttyZ: no such device"},
      {"a device named, but arguments that lead to the help screen",
       {"--device", "/nonexistent/ttyZ"},
       0,
       "ZED version",
       "zed: the arguments name no usable port; /nonexistent/ttyZ was not opened\n"},
      {"--check: the help screen is a command line that could not be used",
       {"--check"},
       2,
       "ZED version",
       ""},
      {"--check: unusable arguments too", {"--check", "Q"}, 2, "Press any key for help", ""},
      {"--check: the carrier road is 3",
       {"--check", "--carrier", "COM2"},
       3,
       "Carrier detected -- no command sent!",
       "  nothing sent: carrier present\n  At the end: off hook (line busy), carrier up\n"},
      {"--quiet: no account", {"--quiet", "--carrier", "COM2"}, 0, "Carrier detected", ""},
      // The empty bus: its LCR reads FF, not the 03 written. The account, then the failure's
      // own line once the terminal is back.
      {"no UART at the port: status 1, its line and the account's answer",
       {"H300", "I5"},
       1,
       "                     No UART answers at port 300 -- no command sent!\r\n",
       "  nothing sent: no UART answers\nzed: no UART answers at port 300: nothing sent\n"},
      {"--check: no UART is 1 as well",
       {"--check", "--quiet", "H300 I5"},
       1,
       "No UART answers",
       "zed: no UART answers at port 300: nothing sent\n"},
      {"a refused port: one line, status 2, nothing drawn",
       {"H3F9", "I4"},
       2,
       "",
       "zed: no UART can sit at port 3F9: its registers 3F9 to 3FF would fall on COM1's at 3F8 "
       "to 3FF\n"},
      {"an unknown modem profile, refused before anything is drawn",
       {"--modem", "v90", "COM2"},
       2,
       "",
       "unknown modem profile 'v90'"},
      {"--modem with --device",
       {"--modem=silent", "--device", "/dev/null", "COM2"},
       2,
       "",
       "--modem is for the simulated modem"},
      {"carrier road: the account ends with the timing diagram",
       {"--carrier", "COM2"},
       0,
       "Carrier detected",
       "At the end: off hook (line busy), carrier up\nThe line, in seconds ("},
      {"a waveform file in a folder that is not there, refused before anything is drawn",
       {"--vcd", "/nonexistent/line.vcd", "--carrier", "COM2"},
       2,
       "",
       "/nonexistent/line.vcd: No such file or directory"},
      {"a waveform file that is a device, refused before the serial device is opened",
       {"--vcd", "/dev/null", "--device", "/nonexistent/ttyZ", "COM2"},
       2,
       "",
       "/dev/null: exists and is not a regular file"},
  };
  // The checks are EXPECTs, so one failing case does not stop the rest, and the trace names the
  // case in each failure.
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Finished f = run_zed(c.args);
    EXPECT_EQ(f.status, c.status);
    // Emptiness needs its own comparison, since find("") succeeds at position 0 in any string.
    if (*c.out_has == '\0') {
      EXPECT_EQ(f.out, "");
    } else {
      EXPECT_NE(f.out.find(c.out_has), std::string::npos) << f.out;
    }
    if (*c.err_has == '\0') {
      EXPECT_EQ(f.err, "");
    } else {
      EXPECT_NE(f.err.find(c.err_has), std::string::npos) << f.err;
    }
    // Holds for the whole table. The full stop matters: "no command sent!" ends in an exclamation
    // mark and so does not match.
    EXPECT_EQ(f.out.find("command sent."), std::string::npos);
  }
}

TEST(ZedProgram, WaveformFileTakesThePlaceOfAnOldOneWhenTheRunIsDone) {
  char folder[] = "/tmp/zed_vcd_program_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/line.vcd";
  {
    // The inner scope closes the stream, so the old text is on disk before zed starts.
    std::ofstream old(path);
    old << "an older run\n";
  }
  const Finished f = run_zed({"--vcd", path, "--carrier", "COM2"});
  EXPECT_EQ(f.status, 0);
  const std::string vcd = slurp(path);
  EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos) << vcd;
  EXPECT_NE(vcd.find("$var wire 1 ) DCD $end"), std::string::npos) << vcd;
  // Shows that the old content was replaced and not appended to.
  EXPECT_EQ(vcd.find("an older run"), std::string::npos);
  // A run that fails leaves the file it would have replaced as it was.
  {
    std::ofstream old(path);
    old << "an older run\n";
  }
  // The waveform path is usable here and the missing device makes the run fail, so the old file
  // must survive byte for byte.
  EXPECT_EQ(run_zed({"--vcd", path, "--device", "/nonexistent/ttyZ", "COM2"}).status, 1);
  EXPECT_EQ(slurp(path), "an older run\n");
  // With the waveform gone, rmdir returns 0 only if the folder is empty, which makes it the test
  // for leftover temporary files.
  unlink(path.c_str());
  // Nothing else was left in the folder.
  EXPECT_EQ(rmdir(folder), 0);
}

}  // namespace
