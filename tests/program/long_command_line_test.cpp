// Command lines as long as the host accepts (65,535 characters): each runs the road its
// arguments name, on the simulated PC and on virtual time, with the telling character at the
// very end where a 16-bit position meets its limit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/sim/pc.h"
#include "platform/text.h"
#include "virtual_console.h"

namespace {

using zed::sim::Scenario;
using zed::sim::SimulatedPc;

constexpr size_t kLongest = 65535;  // the longest command tail the host hands over

constexpr char kOffhook[] = "                         Offhook command sent.";
constexpr char kOnhook[] = "                         Onhook command sent.";
constexpr char kPrompt[] = "                            Press any key for help";

struct LongCase {
  const char* name;
  const char* head;  // then blanks up to `length` characters, the last of them `last`
  char last;
  size_t length;
  int row;  // where `text` stands
  const char* text;
  const char* command;  // what the modem on COM2 receives
};

void PrintTo(const LongCase& c, std::ostream* os) {
  *os << c.name;
}

std::string arguments_of(const LongCase& c) {
  std::string text(c.length, ' ');
  text.replace(0, std::string(c.head).size(), c.head);
  text.back() = c.last;
  return text;
}

class LongCommandLine : public ::testing::TestWithParam<LongCase>,
                        protected zed::testing_console::VirtualConsole {
 protected:
  ~LongCommandLine() override { zed::host::install_machine(nullptr); }
};

TEST_P(LongCommandLine, RunsTheRoadItsArgumentsName) {
  const LongCase& c = GetParam();
  SimulatedPc pc(clock, Scenario::kIdle);
  zed::host::install_machine(&pc);
  const std::string arguments = arguments_of(c);
  ASSERT_EQ(arguments.size(), c.length);
  ASSERT_EQ(zed::host::run_program(console, arguments), 0);
  pc.run_until(clock.now() + zed::host::kSecond);
  EXPECT_EQ(console.screen().row_text(c.row).substr(0, std::string(c.text).size()), c.text);
  EXPECT_EQ(pc.modem(2).received(), c.command);
}

const LongCase kLongCases[] = {
    {"StandardNameThenBlanks65534", "COM2", ' ', kLongest - 1, 6, kOffhook, "ATH1\r\n"},
    {"StandardNameThenBlanks65535", "COM2", ' ', kLongest, 6, kOffhook, "ATH1\r\n"},
    {"StandardNameXLast65535", "COM2", 'X', kLongest, 6, kOnhook, "ATH0\r\n"},
    {"HexFormXLast65535", "H2F8 I3", 'X', kLongest, 6, kOnhook, "ATH0\r\n"},
    // The decimal form reads every character for a letter A..F, the last one included.
    {"DecimalXLast65534", "760I3", 'X', kLongest - 1, 6, kOnhook, "ATH0\r\n"},
    {"DecimalXLast65535", "760I3", 'X', kLongest, 6, kOnhook, "ATH0\r\n"},
    {"DecimalRefusedLetterLast65535", "760I3", 'F', kLongest, 5, kPrompt, ""},
    {"UnusableThenPrompt65535", "Q", 'Q', kLongest, 5, kPrompt, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, LongCommandLine, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LongText, SearchFindsANeedleInTheLastPosition) {
  std::string haystack(kLongest, ' ');
  haystack.back() = 'X';
  const zed::Text text{haystack.data(), static_cast<uint16_t>(haystack.size())};
  EXPECT_EQ(zed::text_find(text, zed::text_of("X")), kLongest);
  EXPECT_EQ(zed::text_find(text, zed::text_of(" X")), kLongest - 1);
  EXPECT_EQ(zed::text_find(text, zed::text_of("Y")), 0u);
}

}  // namespace
