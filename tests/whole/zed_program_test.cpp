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
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Starts the built program as a child process for many command lines and compares its exit status
// and two output streams with what each case expects. Every launch goes through run_zed, which
// blocks until the child ends and hands back a Finished that the tests compare. The case tables
// drive most of the checks: one looks for fragments in either stream, one compares the reported
// text in full, and one checks how the account begins. The last test instead follows a file the
// program writes through a successful and a failed run. Runs share no capture files, since each
// gets a fresh temporary folder.
extern char** environ;

namespace {

// The defaults double as the failure value: -1 matches no status the cases expect, so a run that
// never started fails its case instead of passing by accident.
struct Finished {
  int status = -1;  // the exit status, or -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Binary mode and stream-buffer iterators keep every byte, including blanks and the "\r\n" endings
// some cases look for. A file that cannot be opened gives an empty string, the same as an empty
// file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Captures into files instead of pipes, so the child can write any amount while nobody reads, and
// the parent only has to wait. There is no time limit: a command line that waits for something
// other than standard input would hang the suite.
Finished run_zed(const std::vector<std::string>& args) {
  // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/zed_program_XXXXXX";
  if (mkdtemp(folder) == nullptr) return {};
  const std::string out_path = std::string(folder) + "/out";
  const std::string err_path = std::string(folder) + "/err";

  // A cross build's suite runs under an emulator, and so must the program it starts: the
  // emulator's words come first (none in a native build).
  std::vector<std::string> words;
  // The runner is split at white space, so an emulator path containing a blank would come apart
  // into two words. The program's own path is pushed whole and may contain blanks.
  std::istringstream runner(ZED_PROGRAM_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(ZED_PROGRAM);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv borrows the buffers of the strings in words, so words must be complete before this loop
  // and must stay unchanged until the spawn call. Adding a word later could move the strings and
  // leave dangling pointers.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Reading from /dev/null reports end of input at once, which is what lets a case that reaches
  // the key prompt finish instead of waiting for a key.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Each stream has its own file, so a case can demand that one is empty while the other has text.
  // The order in which the two were written relative to each other is lost.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  // The p variant searches PATH when the first word has no slash, so a runner can be given by its
  // bare name. Failure comes back as the return value, not through errno, and leaves pid without a
  // usable value.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  Finished f;
  int status = 0;
  // The order of the tests matters: pid means something only after a successful spawn, and status
  // only after waitpid has returned that pid. A child killed by a signal fails WIFEXITED, so
  // f.status stays -1.
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    f.status = WEXITSTATUS(status);
  }
  // Both files are read only after the child has been waited for, so its output is complete. They
  // are then unlinked before rmdir, which removes nothing but an empty folder.
  f.out = slurp(out_path);
  f.err = slurp(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  rmdir(folder);
  return f;
}

// The two texts are fragments to be found anywhere in their stream, not the whole of it; the empty
// string is the exception and demands an empty stream.
struct ProgramCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* out_has;  // "" for an empty standard output
  const char* err_has;  // "" for an empty standard error
};

// One table covers roads that draw a screen, refusals that must leave standard output empty, and
// the --check variants, whose status can differ for the same arguments: the carrier road ends with
// 0 normally and with 3 under --check.
TEST(ZedProgram, EndsEachRoadWithItsStatusAndItsText) {
  // The longest command tail the host takes, and one character more.
  std::string longest(65535, ' ');
  // The tail becomes "COM2" and then blanks, still 65535 characters. The copy is taken before the
  // last blank is overwritten, so too_long has its X as character 65536, while longest gets its X
  // as character 65535. Since both end in a non-blank, trimming trailing blanks could not shorten
  // either one and hide the limit.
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
       "zed: 'Q' names no port (COM1 to COM4, H and three hex digits, or a decimal address)\n"},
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
       "zed: no port named, so /nonexistent/ttyZ was not opened; with --device any of COM1-COM4 "
       "will do\n"},
      {"--check: the help screen is a command line that could not be used",
       {"--check"},
       2,
       "ZED version",
       ""},
      {"--check: unusable arguments too",
       {"--check", "Q"},
       2,
       "Press any key for help",
       "zed: 'Q' names no port"},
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
  for (const ProgramCase& c : cases) {
    // Adds the case's description to any failure below, since the expectations themselves do not
    // say which row was running.
    SCOPED_TRACE(c.what);
    const Finished f = run_zed(c.args);
    EXPECT_EQ(f.status, c.status);
    // Searching for an empty string succeeds in any text, so without this branch a row that
    // expects silence would accept every output.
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
    // The full stop matters: "no command sent!" does not match, so this rules out a report of a
    // command that was sent on every road in the table.
    EXPECT_EQ(f.out.find("command sent."), std::string::npos);
  }
}

// What standard error says for a command line as a person types it, and the status; the screen
// goes to a file here, so standard error is no terminal and the simulated run's note is left out.
struct SaidCase {
  // Also becomes the test's name suffix, so it must be unique among the rows and use only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;
  std::string err;  // the whole of standard error (before an account)
  int status;
  bool drawn;  // the screen was written (the road ran)
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// SaidCase. Failures then show the row's name instead of a dump of its fields.
void PrintTo(const SaidCase& c, std::ostream* out) {
  *out << c.name;
}

class ZedSays : public ::testing::TestWithParam<SaidCase> {};

TEST_P(ZedSays, OneLineOnStandardErrorAndTheStatus) {
  const SaidCase& c = GetParam();
  const Finished f = run_zed(c.args);
  EXPECT_EQ(f.status, c.status);
  // Cuts off the modem's account, which other tests examine. When there is none, find returns npos
  // and substr keeps the whole text, so one line serves both kinds of row.
  const std::string err = f.err.substr(0, f.err.find("The simulated modem on"));
  EXPECT_EQ(err, c.err);
  // Only whether anything was written is compared here, not what; the captured screen is printed
  // if the two disagree.
  EXPECT_EQ(!f.out.empty(), c.drawn) << f.out;
}

constexpr const char* kPortForms = "(COM1 to COM4, H and three hex digits, or a decimal address)";
// A std::string, so rows can join it to literals with +. It starts with a blank and has no
// newline, because some rows continue the sentence: "zed: 'COM5'" + kNoPort + "\n" is a complete
// line, while the device rows go on with ", so ... was not opened" and kAnyCom, which brings its
// own newline.
const std::string kNoPort = std::string(" names no port ") + kPortForms;
const std::string kAnyCom = "; with --device any of COM1-COM4 will do\n";

// The negative addresses follow from 16-bit wrapping: 65536 - 101 = 65435, which is FF9B. For -1
// the range runs six past the base, FFFF + 6 = 10005 in hex, which wraps to the 005 in the
// expected text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ZedSays,
    ::testing::Values(
        SaidCase{"short_device_option_refused",
                 {"--carrier", "-d", "/dev/ttyUSB0", "COM1"},
                 "zed: -d is not an option; did you mean --device?\n"
                 "Try 'zed --help' for more information.\n",
                 2,
                 false},
        SaidCase{"short_vcd_option_refused",
                 {"-v", "/tmp/line.vcd", "COM1"},
                 "zed: -v is not an option; did you mean --vcd?\n"
                 "Try 'zed --help' for more information.\n",
                 2,
                 false},
        SaidCase{"after_dashes_zed_reads_it",
                 {"--carrier", "--", "-d", "/dev/ttyUSB0", "COM1"},
                 "",
                 0,
                 true},
        SaidCase{"dash_x_is_the_on_hook_road", {"--carrier", "-x", "COM1"}, "", 0, true},
        SaidCase{"dash_h_with_hex_digits_is_a_port", {"--carrier", "-h3e8", "i5"}, "", 0, true},
        // ZED's own reading of a negative address: FFFF, refused by the placement rule, and
        // FF9B, where no UART answers.
        SaidCase{"dash_one_is_a_decimal_address",
                 {"-1", "I4"},
                 "zed: no UART can sit at port FFFF: its registers FFFF to 005 would fall on the "
                 "PC's system board (000 to 0FF), where no serial card decodes\n",
                 2,
                 false},
        SaidCase{"dash_one_hundred_and_one",
                 {"-101", "I4"},
                 "simulated PC: no UART at port FF9B; the empty bus reads FF\n"
                 "  nothing sent: no UART answers\n"
                 "zed: no UART answers at port FF9B: nothing sent\n",
                 1,
                 true},
        SaidCase{"dash_h_keeps_the_help_road",
                 {"-h"},
                 "zed: note: -h is read as ZED's arguments; the host's options are --help and "
                 "--version\n",
                 0,
                 true},
        SaidCase{"dash_capital_v_keeps_the_help_road",
                 {"-V"},
                 "zed: note: -V is read as ZED's arguments; the host's options are --help and "
                 "--version\n",
                 0,
                 true},
        SaidCase{"dash_h_with_a_device_says_it_was_not_opened",
                 {"--device", "/nonexistent/ttyZ", "-h"},
                 "zed: '-h'" + kNoPort + ", so /nonexistent/ttyZ was not opened" + kAnyCom +
                     "zed: note: -h is read as ZED's arguments; the host's options are --help "
                     "and --version\n",
                 0,
                 true},
        SaidCase{"com5_names_no_port", {"COM5"}, "zed: 'COM5'" + kNoPort + "\n", 0, true},
        SaidCase{"com5_with_a_device",
                 {"--device", "/nonexistent/ttyZ", "COM5"},
                 "zed: 'COM5'" + kNoPort + ", so /nonexistent/ttyZ was not opened" + kAnyCom,
                 0,
                 true},
        SaidCase{"a_device_without_a_port",
                 {"--device", "/nonexistent/ttyZ"},
                 "zed: no port named, so /nonexistent/ttyZ was not opened" + kAnyCom,
                 0,
                 true},
        SaidCase{"a_device_as_zeds_argument",
                 {"/dev/ttyS0"},
                 "zed: '/dev/ttyS0' is not a port: a device goes after --device (zed --device "
                 "/dev/ttyS0 COM1)\n",
                 0,
                 true},
        SaidCase{"irq_past_seven",
                 {"COM1", "I9"},
                 "zed: 'COM1 I9' names no IRQ ZED can use (I and one digit, 2 to 7)\n",
                 0,
                 true},
        SaidCase{"a_hex_port_without_an_irq",
                 {"H2E8"},
                 "zed: 'H2E8' names no IRQ ZED can use (I and one digit, 2 to 7)\n",
                 0,
                 true},
        SaidCase{"a_bad_hex_digit_is_the_port",
                 {"H2G8", "I5"},
                 "zed: 'H2G8 I5'" + kNoPort + "\n",
                 0,
                 true},
        SaidCase{"the_keyboards_irq_keeps_its_refusal",
                 {"COM1", "I1"},
                 "zed: IRQ 1 is the keyboard's line: no serial card can use it, and a handler on "
                 "its vector would leave the keyboard dead\n",
                 2,
                 false},
        SaidCase{"no_arguments_is_the_help_screen_asked_for", {}, "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The second heading line is expected only where the IRQ in use differs from the wiring: COM3
// alone gets 5 against a wired 4, while COM4 with I3 agrees with its wiring and gets no such line.
// H3E8 shows that an address is reported under its COM name.
TEST(ZedProgram, TheHeadingNamesTheSimulatedModemAndTheIrqZedUsed) {
  struct Heading {
    std::vector<std::string> args;
    const char* heading;  // up to the first event
  };
  const Heading cases[] = {
      {{"--carrier", "COM1"},
       "The simulated modem on COM1 (0x3F8, IRQ 4), 1200 baud 8N1:\n     0.000 s"},
      // ZED's names give COM3 and COM4 IRQ 5 and 7; the simulated PC wires them to 4 and 3. The
      // carrier road ends at once.
      {{"--carrier", "COM3"},
       "The simulated modem on COM3 (0x3E8, IRQ 5), 1200 baud 8N1:\n"
       "  ZED listened on IRQ 5; the simulated PC wires this UART to IRQ 4\n     0.000 s"},
      {{"--carrier", "COM4", "I3"},
       "The simulated modem on COM4 (0x2E8, IRQ 3), 1200 baud 8N1:\n     0.000 s"},
      {{"--carrier", "H3E8", "I7"},
       "The simulated modem on COM3 (0x3E8, IRQ 7), 1200 baud 8N1:\n"
       "  ZED listened on IRQ 7; the simulated PC wires this UART to IRQ 4\n     0.000 s"},
  };
  for (const Heading& c : cases) {
    // Every row needs at least two arguments, since the second one, the port, labels the failure.
    SCOPED_TRACE(c.args[1]);
    const Finished f = run_zed(c.args);
    EXPECT_EQ(f.status, 0);
    // With a start position of 0, rfind can match only at the very beginning, so any text ahead of
    // the heading fails the case.
    EXPECT_EQ(f.err.rfind(c.heading, 0), 0u) << f.err;
  }
}

TEST(ZedProgram, WaveformFileTakesThePlaceOfAnOldOneWhenTheRunIsDone) {
  char folder[] = "/tmp/zed_vcd_program_XXXXXX";
  // An assertion rather than an expectation, because everything below builds on the folder's name.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/line.vcd";
  {
    // The inner scope closes the stream, so the old text is on disk before the program starts.
    std::ofstream old(path);
    old << "an older run\n";
  }
  const Finished f = run_zed({"--vcd", path, "--carrier", "COM2"});
  EXPECT_EQ(f.status, 0);
  const std::string vcd = slurp(path);
  EXPECT_NE(vcd.find("$timescale 1 us $end"), std::string::npos) << vcd;
  EXPECT_NE(vcd.find("$var wire 1 ) DCD $end"), std::string::npos) << vcd;
  // Absence of the old text shows that the file was replaced and not appended to.
  EXPECT_EQ(vcd.find("an older run"), std::string::npos);
  // A run that fails leaves the file it would have replaced as it was.
  {
    // Opening for output truncates, so the waveform from the first run is gone and the comparison
    // below sees only this text.
    std::ofstream old(path);
    old << "an older run\n";
  }
  // The missing device makes this run fail with status 1 after a valid --vcd path was given, so it
  // tests that the old file survives such a failure.
  EXPECT_EQ(run_zed({"--vcd", path, "--device", "/nonexistent/ttyZ", "COM2"}).status, 1);
  EXPECT_EQ(slurp(path), "an older run\n");
  // The file has to go first, because rmdir fails on a folder that still holds anything; that
  // failure is how a leftover temporary file would show.
  unlink(path.c_str());
  // Nothing else was left in the folder.
  EXPECT_EQ(rmdir(folder), 0);
}

}  // namespace
