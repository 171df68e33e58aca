// The account of a real device's line and the --check status, on a double of the device's line
// control with modem lines: the carrier road sends nothing and says so, the sending road ends
// with the lines as the program left them, and --keep-dtr leaves DTR up after the program.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/hook.h"
#include "device_line_double.h"
#include "platform/line/line_account.h"
#include "platform/program/exit_status.h"
#include "platform/program/options.h"

namespace zed::test {
namespace {

class DeviceAccount : public DeviceRun {
 protected:
  ~DeviceAccount() override { keep_dtr = 0; }

  std::string account() const {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    home_->write_account(out, options, run_code);
    std::fclose(out);
    std::string result(text, size);
    free(text);
    return result;
  }
  int status(int code) const { return program::exit_status(options, code, home_.get()); }
  int run_code = 0;

  program::HostOptions options = [] {
    program::HostOptions o;
    o.check = true;
    return o;
  }();
};

TEST_F(DeviceAccount, CarrierRoadSaysNothingWasSent) {
  device_.lines |= modem_line::kDcd;
  const int code = run("COM2");
  EXPECT_EQ(status(code), program::kCheckCarrier);
  const std::string text = account();
  EXPECT_EQ(text,
            "The modem on /dev/ttyFAKE, 1200 baud 8N1:\n"
            "     0.000 s  DTR high, RTS high\n"
            "     0.000 s  carrier up (in a call)\n"
            "  nothing sent: carrier present\n"
            "  At the end: DTR high, RTS high, DCD high\n");
}

// The line's modem lines as the first reading found them hold from time 0: on the carrier
// road DCD is up from the start, in the record and so in the diagram and the VCD.
TEST_F(DeviceAccount, TheFirstReadingOfTheModemLinesIsTheirStateAtTimeZero) {
  device_.lines |= modem_line::kDcd;
  device::DeviceLine device_line(device_, kDeviceName, kFound9600, nullptr);
  device_line.start(kSecond);
  // The program's first MSR read comes a moment after time 0 (1 us on a pty, 0.4 ms on an 8250).
  device_line.status_inputs(kSecond + kSecond / 2500);
  device_.lines &= ~modem_line::kDcd;
  device_line.status_inputs(2 * kSecond);
  std::vector<std::pair<Nanos, int>> dcd;
  int inputs = 0;
  for (const line::LineEvent& e : device_line.record().events()) {
    if (e.kind == line::LineEvent::kCts || e.kind == line::LineEvent::kDsr) {
      ++inputs;
      EXPECT_EQ(e.at, kSecond) << "line " << int(e.kind);
    }
    if (e.kind == line::LineEvent::kDcd) dcd.push_back({e.at, e.value});
  }
  EXPECT_EQ(inputs, 2);
  const std::vector<std::pair<Nanos, int>> expected = {{kSecond, 1}, {2 * kSecond, 0}};
  EXPECT_EQ(dcd, expected) << "a later change keeps its own time";
}

TEST_F(DeviceAccount, SendingRoadEndsWithTheLinesLowAndTheNote) {
  const int code = run("COM2");
  EXPECT_EQ(status(code), program::kCheckNotAnswered);  // the double never answers
  const std::string text = account();
  EXPECT_EQ(text.rfind("The modem on /dev/ttyFAKE, 1200 baud 8N1:\n", 0), 0u) << text;
  EXPECT_NE(text.find("     0.000 s  DTR low\n"), std::string::npos) << text;
  EXPECT_NE(text.find("s  received \"ATH1<CR><LF>\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("s  DTR low, RTS low\n  no answer\n  At the end: DTR low, RTS low, DCD low\n"
                      "  Note: a modem set to hang up when DTR drops (&D2) is back on hook now"),
            std::string::npos)
      << text;
}

TEST_F(DeviceAccount, AFailureIsNoCarrierAndWhatFailedIsNotInTheRecord) {
  device_.write_error = EIO;
  run_code = run("COM2");
  EXPECT_EQ(run_code, program::kDeviceFailureExit);
  EXPECT_EQ(status(run_code), program::kCheckFailed);
  EXPECT_FALSE(line::command_sent(home_->record()));
  const std::string text = account();
  EXPECT_NE(text.find("  nothing sent: the run ended early\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("carrier"), std::string::npos) << text;
}

// The lines are said to be back as found only of a device that is still there and took them.
TEST_F(DeviceAccount, TheEndStateOfAFailedRunClaimsOnlyWhatTheDeviceTook) {
  const struct {
    const char* name;
    std::function<void(FakeLineControl&)> arrange;
    const char* end_state;
  } cases[] = {
      {"gone during the pulse", [](FakeLineControl& d) { d.read_fails_at = kSecond / 2; },
       "  At the end: DTR and RTS unknown: /dev/ttyFAKE went away or hung up\n"},
      {"hung up, its lines still taken",
       [](FakeLineControl& d) {
         d.read_fails_at = kSecond / 2;
         d.read_error = EPIPE;
       },
       "  At the end: DTR and RTS unknown: /dev/ttyFAKE went away or hung up\n"},
      {"gone, its lines refused",
       [](FakeLineControl& d) {
         d.read_fails_at = kSecond / 2;
         d.set_lines_fail_at = kSecond / 2;
       },
       "  At the end: DTR and RTS unknown: /dev/ttyFAKE went away or hung up\n"},
      {"output stalled, the device there", [](FakeLineControl& d) { d.output_stalls = true; },
       "  At the end: DTR and RTS back as found\n"},
      {"the put-back refused",
       [](FakeLineControl& d) {
         d.output_stalls = true;
         d.set_lines_fail_at = 2 * kSecond;
       },
       "  At the end: DTR and RTS unknown: putting them back as found failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = FakeLineControl(clock_);
    c.arrange(device_);
    clock_.set(0);
    run_code = run("COM2");
    EXPECT_EQ(run_code, program::kDeviceFailureExit);
    const std::string text = account();
    EXPECT_NE(text.find(c.end_state), std::string::npos) << text;
  }
}

TEST_F(DeviceAccount, KeepDtrLeavesDtrUpAfterTheProgram) {
  keep_dtr = 1;
  options.keep_dtr = true;
  run("COM2");
  EXPECT_TRUE(device_.lines & modem_line::kDtr);
  EXPECT_FALSE(device_.lines & modem_line::kRts);
  EXPECT_EQ(device_.count("DTR low"), 1) << "the pulse before the command only";
  const std::string text = account();
  EXPECT_NE(text.find("  At the end: DTR high, RTS low, DCD low\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("&D2"), std::string::npos) << text;
}

}  // namespace
}  // namespace zed::test
