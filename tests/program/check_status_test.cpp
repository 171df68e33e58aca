// Whole runs of the zed program on the simulated PC, on virtual time: with --check the exit
// status tells a script how the command went, without it every road keeps its status; the
// account ends with the answer and the hook as the modem was left.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/posix/home.h"
#include "platform/program/home.h"
#include "platform/program/one_run.h"
#include "platform/program/options.h"
#include "virtual_console.h"

namespace {

using zed::host::kNever;
using zed::host::kSecond;
using zed::host::Nanos;

const Nanos kPause = zed::host::ticks_to_nanos(18);

struct Ran {
  int status;
  std::string account;
  Nanos took;
};

// The zed program's steps, on a virtual clock and a scripted keyboard.
Ran run_zed(std::vector<const char*> args, Nanos key_at = kNever) {
  args.insert(args.begin(), "zed");
  zed::program::HostOptions options;
  zed::program::OptionsResult parsed =
      zed::program::parse_host_options(static_cast<int>(args.size()), args.data(), options);
  if (!parsed.ok) return Ran{zed::program::kUsageExitStatus, parsed.error, 0};

  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  if (key_at != kNever) keys.press(key_at, ' ');
  std::string error;
  std::unique_ptr<zed::program::Home> machine = zed::posix::make_home(options, clock, error);
  const int code = zed::program::run_on(options, machine.get(), console);
  const Nanos took = clock.now();

  char* text = nullptr;
  size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  const int status = zed::program::finish_run(options, machine.get(), code, err, "zed",
                                              zed::host::posix::locale_charset());
  std::fclose(err);
  Ran ran{status, std::string(text, size), took};
  free(text);
  return ran;
}

struct StatusCase {
  const char* name;
  std::vector<const char*> args;
  int checked;              // the status with --check
  int unchecked;            // and without
  const char* account_has;  // "" for no account at all
  Nanos key_at = kNever;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

const StatusCase kStatusCases[] = {
    {"off_hook", {"COM2"}, 0, 0, "  answered OK\n  At the end: off hook (line busy)\n"},
    {"on_hook_with_x", {"X", "COM2"}, 0, 0, "  answered OK\n  At the end: on hook\n"},
    {"carrier", {"--carrier", "COM2"}, 3, 0, "  nothing sent: carrier present\n"},
    // The empty bus: the LCR reads FF, not the 03 written, so nothing is sent.
    {"no_uart",
     {"H300 I5"},
     1,
     1,
     "simulated PC: no UART at port 300; the empty bus reads FF\n  nothing sent: no UART "
     "answers\n"},
    // 2FA, over COM2's registers: refused before the port is opened (the zed program says so
    // before anything is drawn), so the help screen's prompt comes, at the end of input.
    {"refused_over_com2", {"762 I3"}, 2, 0, ""},
    {"silent", {"--modem", "silent", "COM2"}, 4, 0, "  no answer\n  At the end: off hook"},
    {"error", {"--modem=error", "COM2"}, 4, 0, "  answered ERROR\n  At the end: on hook\n"},
    {"hangup_on_dtr",
     {"--modem", "hangup-on-dtr", "COM2"},
     4,
     0,
     "  answered OK\n  At the end: on hook\n"},
    {"hangup_on_dtr_kept_off_hook",
     {"--modem", "hangup-on-dtr", "--keep-dtr", "COM2"},
     0,
     0,
     "  answered OK\n  At the end: off hook (line busy)\n"},
    {"keep_dtr_on_hayes", {"--keep-dtr", "COM2"}, 0, 0, "  At the end: off hook (line busy)\n"},
    {"help_screen", {}, 2, 0, ""},
    {"unusable_arguments_help", {"Q"}, 2, 0, ""},
    {"unknown_profile", {"--modem", "v90", "COM2"}, 2, 2, "unknown modem profile 'v90'"},
    {"empty_profile", {"--modem=", "COM2"}, 2, 2, "needs a PROFILE, not an empty text"},
    // A key in the third pause: DTR drops early, and the answer had come by then.
    {"key_after_the_answer", {"COM2"}, 0, 0, "  answered OK\n", 5 * kSecond / 2},
    // A key in the first pause takes every pause after it: DTR drops right behind the command.
    {"key_before_the_answer", {"COM2"}, 4, 0, "  no answer\n", kSecond / 4},
};

class Statuses : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Statuses, WithAndWithoutCheck) {
  const StatusCase& c = GetParam();
  std::vector<const char*> checked = c.args;
  checked.insert(checked.begin(), "--check");
  const Ran with = run_zed(checked, c.key_at);
  EXPECT_EQ(with.status, c.checked);
  if (*c.account_has == '\0') {
    EXPECT_EQ(with.account, "");
  } else {
    EXPECT_NE(with.account.find(c.account_has), std::string::npos) << with.account;
  }
  const Ran without = run_zed(c.args, c.key_at);
  EXPECT_EQ(without.status, c.unchecked);
  EXPECT_EQ(without.account, with.account);
  // Reading the answer makes no wait of the sequence longer.
  EXPECT_LT(with.took, 3 * kPause + kSecond / 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Statuses, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quiet, LeavesOnlyTheStatus) {
  const Ran quiet = run_zed({"--quiet", "--check", "--modem", "error", "COM2"});
  EXPECT_EQ(quiet.status, 4);
  EXPECT_EQ(quiet.account, "");
  EXPECT_EQ(run_zed({"--quiet", "H300 I5"}).account, "") << "a note, not a warning";
}

TEST(KeyInAPause, IsMarkedInTheAccountWhereItCame) {
  // The first pause: it and the two after it end at once.
  const Ran first = run_zed({"COM2"}, kSecond / 4);
  EXPECT_NE(first.account.find("     0.250 s  pause ended early by a key (and the 2 after it, at "
                               "once)\n"),
            std::string::npos)
      << first.account;
  // The last pause, after the command: that one only, after the answer that came before it.
  const Ran last = run_zed({"COM2"}, 5 * kSecond / 2);
  const size_t mark = last.account.find("     2.500 s  pause ended early by a key\n");
  EXPECT_NE(mark, std::string::npos) << last.account;
  EXPECT_LT(last.account.find("replied"), mark) << last.account;
  // No key, no mark; and none for a key at the help screen's prompt, which is no pause.
  EXPECT_EQ(run_zed({"COM2"}).account.find("by a key"), std::string::npos);
  EXPECT_EQ(run_zed({"Q"}, kSecond / 4).account.find("by a key"), std::string::npos);
}

TEST(KeepDtr, LeavesDtrUpAndDropsTheRest) {
  const Ran kept = run_zed({"--keep-dtr", "COM2"});
  // After the command only RTS drops, at the close; DTR never drops again.
  EXPECT_NE(kept.account.find("received \"ATH1<CR><LF>\""), std::string::npos) << kept.account;
  const size_t command = kept.account.find("received");
  EXPECT_EQ(kept.account.find("DTR low", command), std::string::npos) << kept.account;
  EXPECT_NE(kept.account.find("RTS low", command), std::string::npos) << kept.account;
}

}  // namespace
