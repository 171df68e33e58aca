/*
 * Assembles incoming bytes into lines and matches each finished line against the result codes, by
 * number or in words. The reader holds its state between calls, so a code split over several reads
 * is still recognised. Once an answer is set, later lines are consumed but cannot replace it.
 */
#include "platform/line/modem_answer.h"
#include "platform/host/ascii.h"

#include <cstring>

namespace zed::line {

namespace {
using host::ascii::kCr;
using host::ascii::kDelete;
using host::ascii::kFirstPrintable;
using host::ascii::kLf;

// The Hayes result codes, by number (ATV0) and in words. RING comes unasked: no answer.
struct ResultCode {
  int number;
  const char* words;
  ModemAnswer::Kind kind;
};
constexpr ResultCode kResultCodes[] = {
    {0, "OK", ModemAnswer::kOk},       {1, "CONNECT", ModemAnswer::kOther},
    {2, "RING", ModemAnswer::kNone},   {3, "NO CARRIER", ModemAnswer::kOther},
    {4, "ERROR", ModemAnswer::kError}, {6, "NO DIALTONE", ModemAnswer::kOther},
    {7, "BUSY", ModemAnswer::kOther},  {8, "NO ANSWER", ModemAnswer::kOther},
};
// Numbers from 5 up not in the table are CONNECT at some rate.
constexpr int kFirstConnectRate = 5;
constexpr size_t kLongestNumber = 3;

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}
}  // namespace

void AnswerReader::take(uint8_t byte) {
  if (byte == kCr || byte == kLf) {
    line_ended();
    return;
  }
  // Noise on the line (NUL, control codes, bytes above 127) is no part of a result code.
  if (byte < kFirstPrintable || byte >= kDelete) return;
  // A line of exactly 40 characters is still judged; the 41st marks it overlong, and the buffer is
  // never written past its end.
  if (length_ == kLongestCode) {
    overlong_ = true;
    return;
  }
  line_[length_++] = upper(static_cast<char>(byte));
}

void AnswerReader::line_ended() {
  size_t length = length_;
  const bool overlong = overlong_;
  length_ = 0;
  overlong_ = false;
  while (length > 0 && line_[length - 1] == ' ') --length;
  // The buffer was reset above, so the next line starts empty whichever return is taken. The LF of
  // a CR LF pair arrives as an empty line and ends here.
  if (answer_.kind != ModemAnswer::kNone || overlong || length == 0) return;
  const std::string line(line_, length);
  if (line.rfind("AT", 0) == 0) return;  // the command's echo

  if (line.find_first_not_of("0123456789") == std::string::npos) {
    // The limit also keeps std::stoi within range, however many digits arrive.
    if (length > kLongestNumber) return;
    const int number = std::stoi(line);
    for (const ResultCode& code : kResultCodes) {
      if (code.number == number) {
        if (code.kind != ModemAnswer::kNone) answer_ = ModemAnswer{code.kind, code.words};
        return;
      }
    }
    // "10" is not in the table and reads as CONNECT; "2" was found there and returned above
    // without an answer.
    if (number >= kFirstConnectRate) answer_ = ModemAnswer{ModemAnswer::kOther, "CONNECT"};
    return;
  }
  for (const ResultCode& code : kResultCodes) {
    const size_t n = std::strlen(code.words);
    // Only CONNECT may carry more text, and only after a space: "CONNECT 2400" matches,
    // "CONNECTED" does not.
    const bool match =
        line == code.words || (code.number == 1 && line.size() > n &&
                               line.compare(0, n, code.words) == 0 && line[n] == ' ');
    if (!match) continue;
    // The whole line is kept, so "CONNECT 2400" retains its rate.
    if (code.kind != ModemAnswer::kNone) answer_ = ModemAnswer{code.kind, line};
    return;
  }
  if (line == "NO DIAL TONE") answer_ = ModemAnswer{ModemAnswer::kOther, line};
}

ModemAnswer read_answer(const uint8_t* bytes, size_t count) {
  AnswerReader reader;
  reader.take(bytes, count);
  return reader.answer();
}

std::string verdict_text(const ModemAnswer& answer) {
  return answer.kind == ModemAnswer::kNone ? "no answer" : "answered " + answer.code;
}

}  // namespace zed::line
