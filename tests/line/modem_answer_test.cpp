// The modem's answer read from the bytes that came back: verbose and numeric result codes,
// whatever the pieces they arrive in, past echo, noise and unsolicited RINGs.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "platform/line/modem_answer.h"

namespace {

using zed::line::AnswerReader;
using zed::line::ModemAnswer;

struct AnswerCase {
  const char* name;
  // A std::string and not a C string, because one case carries a NUL byte in the middle.
  std::string bytes;
  const char* verdict;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

std::string long_echo() {
  std::string echo = "AT";
  echo.append(300, 'H');  // longer than any result code, and than the modem's own buffer
  return echo + "1\r";
}

// A code counts once its line has ended, so "0\r" is an answer and "\r\nOK" is not yet one. It
// must also be the whole line: OKAY, 0000 and a hundred Z before OK are all no answer, while
// trailing blanks and stray NUL or FF bytes are passed over. The noise_inside_the_code case gives
// its length, 8, because the literal would otherwise end at the NUL.
const AnswerCase kAnswerCases[] = {
    {"verbose_ok", "\r\nOK\r\n", "answered OK"},
    {"verbose_error", "\r\nERROR\r\n", "answered ERROR"},
    {"echo_then_ok", "ATH1\r\r\nOK\r\n", "answered OK"},
    {"echo_alone_is_no_answer", "ATH1\r\n", "no answer"},
    {"nothing", "", "no answer"},
    {"numeric_ok", "0\r", "answered OK"},
    {"numeric_error", "4\r", "answered ERROR"},
    {"echo_then_numeric_ok", "ATH1\r0\r", "answered OK"},
    {"numeric_busy", "7\r", "answered BUSY"},
    {"numeric_connect_rate", "10\r", "answered CONNECT"},
    {"busy", "\r\nBUSY\r\n", "answered BUSY"},
    {"no_carrier", "\r\nNO CARRIER\r\n", "answered NO CARRIER"},
    {"connect_with_rate", "\r\nCONNECT 2400\r\n", "answered CONNECT 2400"},
    {"lower_case", "\r\nok\r\n", "answered OK"},
    {"ring_is_no_answer", "\r\nRING\r\n", "no answer"},
    {"ring_then_ok", "\r\nRING\r\n\r\nOK\r\n", "answered OK"},
    {"numeric_ring_then_error", "2\r4\r", "answered ERROR"},
    {"first_code_counts", "\r\nERROR\r\n\r\nOK\r\n", "answered ERROR"},
    {"unfinished_ok", "\r\nOK", "no answer"},
    {"noise_lines_first", "\x13~#@!\r\n\xff\xfe\r\nOK\r\n", "answered OK"},
    {"noise_inside_the_code", std::string("\r\nO\0K\xff\r\n", 8), "answered OK"},
    {"noise_word_is_no_answer", "\r\nOKAY\r\n", "no answer"},
    {"long_echo", long_echo() + "\r\nOK\r\n", "answered OK"},
    {"long_line_ending_in_ok", std::string(100, 'Z') + "OK\r\n", "no answer"},
    {"trailing_blanks", "\r\nOK  \r\n", "answered OK"},
    {"many_digits_are_no_code", "0000\r", "no answer"},
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// How the bytes are cut up must not change the verdict, so one expected text serves the single
// call and every split.
TEST_P(Answers, WholeAndInEveryPieceSize) {
  const AnswerCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
  EXPECT_EQ(zed::line::verdict_text(zed::line::read_answer(bytes, c.bytes.size())), c.verdict);
  // The same bytes split into reads of every size from one byte up.
  for (size_t piece = 1; piece <= c.bytes.size(); ++piece) {
    // A fresh reader for each size, so nothing carries over from the split before.
    AnswerReader reader;
    for (size_t at = 0; at < c.bytes.size(); at += piece) {
      // The last piece may be shorter: six bytes in pieces of four are taken as four and then two.
      reader.take(bytes + at, std::min(piece, c.bytes.size() - at));
    }
    EXPECT_EQ(zed::line::verdict_text(reader.answer()), c.verdict) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Answers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The kind sorts verbose and numeric forms alike. A result code that is neither OK nor ERROR is
// kOther, and an echo with no code after it is kNone.
TEST(Answer, KindsTellOkFromErrorFromTheRest) {
  auto kind = [](const std::string& s) {
    return zed::line::read_answer(reinterpret_cast<const uint8_t*>(s.data()), s.size()).kind;
  };
  EXPECT_EQ(kind("\r\nOK\r\n"), ModemAnswer::kOk);
  EXPECT_EQ(kind("0\r"), ModemAnswer::kOk);
  EXPECT_EQ(kind("\r\nERROR\r\n"), ModemAnswer::kError);
  EXPECT_EQ(kind("4\r"), ModemAnswer::kError);
  EXPECT_EQ(kind("\r\nNO DIALTONE\r\n"), ModemAnswer::kOther);
  EXPECT_EQ(kind("ATH1\r"), ModemAnswer::kNone);
}

}  // namespace
