// The names zed.exe takes for --device: COMn and \\.\COMn, nothing else.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/windows/port_name.h"

namespace zed::windows {
namespace {

// Feeds accepted and refused spellings of a port name to com_port_name and checks the result
// against a table, then checks the wording of the refusal separately. An accepted name must come
// back in upper case together with its device path, whichever spelling was given: "com3" yields
// COM3 and \\.\COM3. The table holds both ends of the accepted range, with COM0 and COM257 just
// outside it.
struct NameCase {
  const char* label;
  const char* text;
  const char* name;  // nullptr: refused
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

const NameCase kNames[] = {
    {"com3", "COM3", "COM3"},
    {"lower_case", "com3", "COM3"},
    {"device_path", "\\\\.\\COM10", "COM10"},
    {"device_path_low_port", "\\\\.\\com1", "COM1"},
    {"highest", "COM256", "COM256"},
    {"too_high", "COM257", nullptr},
    {"zero", "COM0", nullptr},
    {"leading_zero", "COM05", nullptr},
    {"no_number", "COM", nullptr},
    {"colon", "COM3:", nullptr},
    {"blank", "COM 3", nullptr},
    {"printer", "LPT1", nullptr},
    {"linux_path", "/dev/ttyS0", nullptr},
    {"file", "C:\\COM3", nullptr},
    {"other_device", "\\\\.\\LPT1", nullptr},
    {"long_number", "COM1234", nullptr},
    {"empty", "", nullptr},
};

class PortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNames, AreComPortsOnly) {
  const NameCase& c = GetParam();
  ComPortName port;
  const bool taken = com_port_name(c.text, port);
  // Has to stop the test on a mismatch: if a name that should be refused were taken, c.name would
  // be null and the comparisons below would build a string from it.
  ASSERT_EQ(taken, c.name != nullptr);
  if (!taken) return;
  EXPECT_EQ(port.name, c.name);
  EXPECT_EQ(port.path, std::string("\\\\.\\") + c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PortNameRefusal, NamesTheTextAndTheNamesTaken) {
  EXPECT_EQ(refused_device_name("LPT1"),
            "--device LPT1 is not a serial port name (COM1 to COM256, or \\\\.\\COM10 and up)");
  // A name that ends in a colon keeps its one colon.
  EXPECT_EQ(refused_device_name("COM3:"),
            "--device COM3: is not a serial port name (COM1 to COM256, or \\\\.\\COM10 and up)");
}

}  // namespace
}  // namespace zed::windows
