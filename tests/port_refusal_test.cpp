// A UART whose registers (base to base + 6, modulo 65536) would cover the 8259 at 0x20-0x21 is
// refused on the host homes: one line on standard error and exit status 2, before any device
// is opened or anything drawn. Every other base is the driver's business, as on DOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/port_placement.h"
#include "platform/posix/program.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using zed::posix::refused_port;

TEST(PortRefusal, EveryBaseWhoseRegistersCoverThe8259AndNoOther) {
  const struct {
    const char* tail;
    bool refused;
  } cases[] = {
      {"H019 I3", false},                       // 019 .. 01F: just below
      {"H01A I3", true},                        // 01A .. 020: the MSR on the command port
      {"H01B I3", true},   {"H020 I3", true},   // RBR on the command port, IER on the mask
      {"H021 I3", true},   {"H022 I3", false},  // 022 .. 028: just above
      {"25 I3", false},    {"26 I3", true},    {"33 I3", true},
      {"34 I3", false},    {"-1 I3", false},  // FFFF, 0000 .. 0005: wraps, but stays below the 8259
      {"-6 I3", false},    {"COM2", false},    {"", false},  // the help screen uses no port
      {"H01A", false},                                       // no IRQ: the help screen again
      {"H01A X", false},                                     // likewise
      {"X H01A I5", true},  // the letter X anywhere changes nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(!refused_port(c.tail).empty(), c.refused) << refused_port(c.tail);
  }
  EXPECT_EQ(refused_port("H01A I3"),
            "no UART can sit at port 01A: its registers 01A to 020 would cover the 8259 "
            "interrupt controller at 020 and 021");
}

int run(std::vector<const char*> args) {
  args.insert(args.begin(), "zed");
  return zed::posix::run_zed(static_cast<int>(args.size()), args.data());
}

TEST(PortRefusal, TheProgramEndsWithStatusTwoBeforeOpeningOrDrawing) {
  const std::vector<std::vector<const char*>> cases = {
      {"H020", "I3"},
      {"--carrier", "26", "I4"},
      // The device is never opened: its path would give a message of its own.
      {"--device", "/nonexistent/zed-tty", "H01A", "I3"},
      {"--device", "/nonexistent/zed-tty", "--trace", "33", "I3", "X"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    CaptureStdout();
    CaptureStderr();
    const int status = run(args);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("zed: no UART can sit at port 0", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

}  // namespace
