// zed.exe's statuses under Wine: --check for each way a command can go on a COM port, a port
// that is missing or held by a second zed.exe, and names that are no serial port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "com_port_run.h"

namespace zed::wine {
namespace {

// One row of the --check table. Args is the command line, lines names the modem lines that are up,
// and answer is what the far modem does with a command. An empty on_stderr asks nothing of
// standard error.
struct Check {
  const char* name;
  std::vector<std::string> args;
  const char* lines;
  Answer answer;
  int status;
  const char* on_stderr;  // a line the run writes there
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Check.
// Without it a failing case prints the struct's raw bytes.
void PrintTo(const Check& check, std::ostream* os) {
  *os << check.name;
}

// Rows differ in as little as possible, so that the status can be laid to one cause: carrier is
// answered_ok with DCD added, and the status goes from 0 to 3. Names are limited to letters,
// digits and underscores because they become test names.
const Check kChecks[] = {
    {"answered_ok",
     {"--check", "--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kOk,
     0,
     "answered OK"},
    {"carrier",
     {"--check", "--device", "COM5", "COM2"},
     "DTR RTS CTS DSR DCD",
     Answer::kOk,
     3,
     "nothing sent"},
    {"answered_error",
     {"--check", "--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kError,
     4,
     "ERROR"},
    {"no_answer",
     {"--check", "--device", "COM5", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kSilent,
     4,
     "no answer"},
    {"missing_port",
     {"--check", "--device", "COM9", "COM2"},
     "DTR RTS CTS DSR",
     Answer::kOk,
     1,
     "zed: COM9: no such port"},
    {"help_screen", {"--check", "--device", "COM5", "Q"}, "DTR RTS CTS DSR", Answer::kOk, 2, ""},
};

class Statuses : public WineRun, public ::testing::WithParamInterface<Check> {};

TEST_P(Statuses, TellHowTheCommandWent) {
  const Check& check = GetParam();
  ComPortSession session(ComPortSpec{check.args, check.answer, check.lines});
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, check.status) << run.result.err;
  // Searching for "" finds it at 0, never npos, so the help_screen row is judged by its status
  // alone.
  EXPECT_NE(run.result.err.find(check.on_stderr), std::string::npos) << run.result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, Statuses, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// The carrier is tested once, at the start: a call that comes in 0.8 s later, during the DTR
// pulse, is not seen, and the command goes out over it.
TEST_F(WineRun, ACallThatComesInAfterTheCarrierTestIsNotSeen) {
  ComPortSession session(ComPortSpec{{"--check", "--device", "COM5", "COM2"}});
  session.change_lines_after_dtr_drop(0.8, "DTR RTS CTS DSR DCD");
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.received, "ATH1\r\n");
  EXPECT_NE(run.result.out.find("Offhook command sent."), std::string::npos) << run.result.out;
  EXPECT_NE(run.result.err.find("carrier up (in a call)"), std::string::npos) << run.result.err;
}

// The runs overlap because start returns at once while run blocks until the second zed.exe has
// ended.
TEST_F(WineRun, APortHeldByAnotherZedIsBusyAndTheFirstRunGoesOn) {
  ComPortSession session(ComPortSpec{{"--check", "--device", "COM5", "COM2"}});
  std::string out;
  std::string err;
  session.mark_start();
  const int first =
      WinePrefix::get().start(session.run_spec({"--check", "--device", "COM5", "COM2"}), out, err);
  // Well inside the first run's three seconds.
  usleep(1200000);
  RunResult second =
      WinePrefix::get().run(session.run_spec({"--check", "--device", "COM5", "COM2"}));
  // Collected before any expectation is checked, so the first run is reaped whatever the second
  // did. The 30 seconds count from this call, not from the start.
  RunResult one = WinePrefix::get().finish(first, out, err, 30);

  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("zed: COM5: busy: another zed holds it"), std::string::npos)
      << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(one.status, 0) << one.err;
  // One command only: had the second run written to the port too, the text would be longer than a
  // single ATH1.
  EXPECT_EQ(session.modem().received(), "ATH1\r\n");
}

// What a modem said before the run (a late answer to an earlier one) is no part of this one:
// counted and dropped at the open, as the Linux program does.
TEST_F(WineRun, InputWaitingBeforeTheRunIsCountedAndDropped) {
  ComPortSession session(ComPortSpec{{"--check", "--device", "COM5", "COM2"}});
  session.modem().send("\r\nNO CARRIER\r\n");
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.received, "ATH1\r\n");
  EXPECT_NE(run.result.err.find("The modem on COM5, 1200 baud 8N1:\r\n"
                                "  14 bytes waiting before the run, discarded at the open\r\n"
                                "     0.000 s  DTR high, RTS high\r\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(run.result.err.find("NO CARRIER"), std::string::npos) << run.result.err;
}

TEST_F(WineRun, APortWithoutModemLinesIsUsedWithTheLinesNotedOnly) {
  ComPortSpec spec{{"--check", "--device", "COM5", "COM2"}};
  spec.modem_lines = false;
  ComPortSession session(spec);
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.received, "ATH1\r\n");
  EXPECT_NE(run.result.err.find("no modem-control lines"), std::string::npos) << run.result.err;
}

TEST_F(WineRun, APortThatGoesAwayMidRunEndsItAsAFailureWithTheLinesPutBack) {
  ComPortSession session(ComPortSpec{{"--check", "--device", "COM5", "COM2"}, Answer::kHangUp});
  session.hang_up_after_dtr_drop(0.5);
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 1);
  // Noticed in the pulse's wait, as the Linux program notices it, in its words.
  EXPECT_NE(run.result.err.find("zed: COM5: I/O error while receiving (the device went away or "
                                "hung up)\r\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(run.result.out.find("command sent"), std::string::npos) << run.result.out;
  EXPECT_EQ(run.received, "");
  // DTR was down for the pulse when the line went, half a second in: it is put back up, as
  // found, right after and never raised for the pulse's end (at 1 s); the account claims
  // nothing of a port that is gone.
  const std::vector<LineChange> dtr = changes_of(run, "DTR");
  ASSERT_EQ(dtr.size(), 2u);
  EXPECT_EQ(dtr[1].level, 1);
  EXPECT_GT(dtr[1].at - dtr[0].at, 0.5);
  EXPECT_LT(dtr[1].at - dtr[0].at, 0.9);
  EXPECT_NE(run.result.err.find("  At the end: DTR and RTS unknown: COM5 went away or hung up\r\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(run.result.err.find("back as found"), std::string::npos) << run.result.err;
  EXPECT_LT(run.result.seconds, 3.0);
}

// The port is linked by hand here, without a ComPortSession, first to a regular file and then to a
// character device that is no terminal.
TEST_F(WineRun, APortNameThatLeadsToNoSerialPortIsRefusedWithNothingWritten) {
  const std::string file = case_file("file");
  std::ofstream(file) << "kept\n";
  for (const std::string& target : {file, std::string("/dev/null")}) {
    WinePrefix::get().link_port(kPort, target);
    RunSpec spec;
    spec.args = {"--device", "COM5", "COM2"};
    RunResult run = WinePrefix::get().run(spec);
    // Unlinked before the expectations, so the link is gone whatever they find.
    WinePrefix::get().unlink_port(kPort);
    EXPECT_EQ(run.status, 1) << target;
    // Compared whole, CR LF included, so any further line on standard error fails the test.
    EXPECT_EQ(run.err, "zed: COM5: not a serial port\r\n") << target;
    EXPECT_EQ(run.out, "") << target;
  }
  std::ifstream in(file);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "kept");
}

struct Name {
  const char* name;
  const char* device;
};

void PrintTo(const Name& name, std::ostream* os) {
  *os << name.name;
}

// COM0 and COM257 lie just outside the accepted 1 to 256. The last entry reads \\.\LPT1 once the
// C++ escapes are resolved: the device prefix alone doesn't make a name valid.
const Name kRefused[] = {
    {"a_linux_path", "/dev/ttyS0"}, {"com0", "COM0"},
    {"leading_zero", "COM05"},      {"printer", "LPT1"},
    {"with_colon", "COM5:"},        {"a_file", "C:\\zed.txt"},
    {"too_high", "COM257"},         {"device_path_of_no_com", "\\\\.\\LPT1"},
};

class RefusedNames : public WineRun, public ::testing::WithParamInterface<Name> {};

TEST_P(RefusedNames, EndWithStatusTwoAndOneLineBeforeAnythingIsOpened) {
  RunSpec spec;
  spec.args = {"--device", GetParam().device, "COM2"};
  RunResult run = WinePrefix::get().run(spec);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const std::string line =
      std::string("zed: --device ") + GetParam().device +
      " is not a serial port name (COM1 to COM256, or \\\\.\\COM10 and up)\r\n";
  EXPECT_EQ(run.err, line);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedNames, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

struct VcdName {
  const char* name;
  std::string vcd;
  const char* cause;
};

void PrintTo(const VcdName& name, std::ostream* os) {
  *os << name.name;
}

const VcdName kRefusedVcd[] = {
    {"nul", "NUL", "exists and is not a regular file"},
    {"nul_with_extension", "nul.vcd", "exists and is not a regular file"},
    {"con", "CON", "exists and is not a regular file"},
    {"aux_in_a_folder", "C:\\zed\\aux.vcd", "exists and is not a regular file"},
    {"the_port_itself", "COM5", "exists and is not a regular file"},
    {"the_port_with_extension", "COM5.vcd", "exists and is not a regular file"},
    {"final_name_of_300", "C:\\" + std::string(296, 'a') + ".vcd", "File name too long"},
};

class RefusedVcdNames : public WineRun, public ::testing::WithParamInterface<VcdName> {};

// As on Linux for /dev/null and a name too long: status 2 before the port is opened.
TEST_P(RefusedVcdNames, EndWithStatusTwoBeforeThePortIsOpened) {
  ComPortSession session(ComPortSpec{{"--vcd", GetParam().vcd, "--device", "COM5", "COM2"}});
  ComPortRun run = session.run();
  EXPECT_EQ(run.result.status, 2);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "zed: " + GetParam().vcd + ": " + GetParam().cause + "\r\n");
  EXPECT_EQ(run.received, "");
  EXPECT_TRUE(run.changes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedVcdNames, ::testing::ValuesIn(kRefusedVcd),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zed::wine
