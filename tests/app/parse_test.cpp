// The command line as the parser reads it: the port forms, the I option, the final checks,
// and the number reading underneath.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/hook.h"
#include "platform/host/session.h"
#include "virtual_console.h"

namespace {

using zed::host::HostConsole;

struct ParseCase {
  const char* arguments;
  int16_t port_base;
  int16_t irq_line;
  bool bad;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.arguments << '"';
}

// A test name for the text a case reads: letters and digits as they are, a blank as '_', other
// characters by name.
std::string name_of_text(const char* text) {
  std::string name;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isalnum(c)) {
      name += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case ' ':
        name += '_';
        break;
      case '\t':
        name += "Tab";
        break;
      case '\n':
        name += "Lf";
        break;
      case '\r':
        name += "Cr";
        break;
      case '-':
        name += "Minus";
        break;
      case '+':
        name += "Plus";
        break;
      case '.':
        name += "Point";
        break;
      case '&':
        name += "Amp";
        break;
      case '%':
        name += "Percent";
        break;
      default:
        name += "Char" + std::to_string(c);
        break;
    }
  }
  return name.empty() ? "Empty" : name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// What the program does before parsing: its truth values and its command line, read from
// the command tail through the console as a run reads it.
TEST_P(ParseTest, GivesPortIrqAndVerdict) {
  const ParseCase& c = GetParam();
  zed::testing_console::VirtualConsole vc;
  auto& [clock, keys, output, console] = vc;
  console.tail() = c.arguments;
  zed::host::set_current_console(&console);
  zed::FALSE = 0;
  zed::TRUE = -1;
  zed::bad_args = zed::FALSE;
  zed::read_command_line();
  zed::parse_arguments();
  zed::host::set_current_console(nullptr);

  EXPECT_EQ(zed::port_base, c.port_base);
  EXPECT_EQ(zed::irq_line, c.irq_line);
  EXPECT_EQ(zed::bad_args, c.bad ? zed::TRUE : zed::FALSE);
}

constexpr bool T = true;
constexpr bool F = false;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseTest,
    ::testing::Values(ParseCase{"COM1", 0x3F8, 4, F}, ParseCase{"COM2", 0x2F8, 3, F},
                      ParseCase{"COM3", 0x3E8, 5, F}, ParseCase{"COM4", 0x2E8, 7, F},
                      ParseCase{"COM1 I3", 0x3F8, 3, F}, ParseCase{"COM2 I4", 0x2F8, 4, F},
                      ParseCase{"COM3 I4", 0x3E8, 4, F}, ParseCase{"COM4 I2", 0x2E8, 2, F},
                      ParseCase{"COM5", 0, 0, T}, ParseCase{"COM5 I4", 0, 4, T},
                      ParseCase{"COM4 COM1", 0x2E8, 7, F}, ParseCase{"COM1 H3E8", 0x3F8, 4, F},
                      ParseCase{"H3E8", 0x3E8, 0, T}, ParseCase{"H3E8 I5", 0x3E8, 5, F},
                      ParseCase{"I5 H3E8", 0x3E8, 5, F}, ParseCase{"H3E8I5", 0x3E8, 5, F},
                      ParseCase{"h2f8 i3", 0x2F8, 3, F}, ParseCase{"H3G8", 0x300, 0, T},
                      ParseCase{"H3G8 I5", 0x300, 0, T}, ParseCase{"H3E I5", 0x3E0, 0, T},
                      ParseCase{"H3E", 0, 0, T}, ParseCase{"H001 I4", 1, 4, F},
                      ParseCase{"1016 I4", 1016, 4, F}, ParseCase{"1016", 1016, 0, T},
                      ParseCase{"760I3", 760, 3, F}, ParseCase{"10 16 I4", 101, 4, F},
                      ParseCase{"10160 I4", 1016, 4, F}, ParseCase{"3F8 I4", 0, 4, T},
                      ParseCase{"-101 I4", -101, 4, F}, ParseCase{"2.5 I4", 2, 4, F},
                      ParseCase{"I4 1016", 0, 4, T}, ParseCase{"COM1 X", 0x3F8, 4, F},
                      ParseCase{"X COM2", 0x2F8, 3, F}, ParseCase{"X H3E8 I5", 0x3E8, 5, F},
                      ParseCase{"X 1016 I4", 0, 4, T}, ParseCase{"1016 I4 X", 1016, 4, F},
                      ParseCase{"COM1 IX", 0x3F8, 0, T}, ParseCase{"COM1 I 3", 0x3F8, 0, T},
                      ParseCase{"COM1 I", 0x3F8, 4, F}, ParseCase{"COM1 I13", 0x3F8, 1, F},
                      ParseCase{"1016 IRQ4", 1016, 0, T}, ParseCase{"COM1 I0", 0x3F8, 0, T},
                      // Lines 8 and 9 belong to the second interrupt controller, which the driver
                      // does not serve.
                      ParseCase{"COM1 I8", 0x3F8, 8, T}, ParseCase{"COM1 I9", 0x3F8, 9, T},
                      // Blanks around the arguments never reach the parser; a tab does, and counts
                      // as one of the first four characters.
                      ParseCase{"   COM1 I3   ", 0x3F8, 3, F}, ParseCase{"\t1016 I4", 101, 4, F},
                      // The command line ends before a CR or NUL.
                      ParseCase{"COM2\rI5", 0x2F8, 3, F},
                      // Halfway goes to the even integer.
                      ParseCase{"3.5 I4", 4, 4, F}, ParseCase{"-2.5 I4", -2, 4, F},
                      ParseCase{"1.51I4", 2, 4, F}, ParseCase{"-0.5 I4", 0, 4, T},
                      // Octal after &, with or without the O.
                      ParseCase{"&O17 I4", 15, 4, F}, ParseCase{"&17 I4", 15, 4, F},
                      // A type mark after a plain integer only ends the number; after a point or a
                      // lone sign or point it leaves no value at all.
                      ParseCase{"12% I4", 12, 4, F}, ParseCase{"12& I4", 12, 4, F},
                      ParseCase{"%12 I4", 0, 4, T}, ParseCase{"1.5% I4", 2, 4, T},
                      ParseCase{"1. & I4", 1, 4, T}, ParseCase{"-% I4", 0, 4, T},
                      ParseCase{".& I4", 0, 4, T},
                      // Past the first four characters the mark plays no part.
                      ParseCase{"1.5 & I4", 2, 4, F}),
    [](const auto& info) { return name_of_text(info.param.arguments); });

struct NumberCase {
  const char* text;
  int16_t value;
  bool valid;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class LeadingNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumberTest, ReadsTheNumberTheTextBeginsWith) {
  const NumberCase& c = GetParam();
  std::string text = c.text;
  zed::Decimal d = zed::leading_number(zed::Text{text.data(), static_cast<uint16_t>(text.size())});
  EXPECT_EQ(zed::decimal_to_int16(d), c.value);
  EXPECT_EQ(d.valid, c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeadingNumberTest,
    ::testing::Values(
        NumberCase{"", 0, true}, NumberCase{"X 10", 0, true}, NumberCase{" \t\n42", 42, true},
        NumberCase{"10 1", 101, true}, NumberCase{"- 5", -5, true}, NumberCase{"+7", 7, true},
        NumberCase{"1\r2", 12, true}, NumberCase{"0.5", 0, true}, NumberCase{"1.5", 2, true},
        NumberCase{"2.5", 2, true}, NumberCase{"3.5", 4, true}, NumberCase{"-0.5", 0, true},
        NumberCase{"-1.5", -2, true}, NumberCase{"2.50001", 3, true},
        NumberCase{"2.49999", 2, true}, NumberCase{"1.2.3", 1, true},
        NumberCase{"9999", 9999, true}, NumberCase{"&O777", 511, true}, NumberCase{"&18", 1, true},
        NumberCase{"& 7", 0, true}, NumberCase{"-", 0, true}, NumberCase{".", 0, true},
        NumberCase{"1.%", 1, false}, NumberCase{"- &", 0, false}, NumberCase{"12 %", 12, true}),
    [](const auto& info) { return name_of_text(info.param.text); });

}  // namespace
