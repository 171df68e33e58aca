// What a modem answered to a command: the first final result code among the bytes that came
// back, verbose ("OK", "ERROR", "BUSY", "NO CARRIER", "CONNECT 2400") or numeric (ATV0: "0"
// CR is OK, "4" CR is ERROR). The echo of a command (a line that begins "AT"), an unsolicited
// RING and lines of noise are no answer. Bytes may come in any number of pieces.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace zed::line {

struct ModemAnswer {
  enum Kind : uint8_t { kNone, kOk, kError, kOther };
  Kind kind = kNone;
  std::string code;  // the result code in words, empty for kNone
};

class AnswerReader {
 public:
  void take(uint8_t byte);
  void take(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) take(bytes[i]);
  }
  // The first final result code, kNone until one has come whole.
  const ModemAnswer& answer() const { return answer_; }

 private:
  void line_ended();

  // Longer lines are no result code: they are read to their end and passed over.
  static constexpr size_t kLongestCode = 40;
  char line_[kLongestCode];
  size_t length_ = 0;
  bool overlong_ = false;
  ModemAnswer answer_;
};

ModemAnswer read_answer(const uint8_t* bytes, size_t count);

// "answered OK", "answered BUSY", "no answer".
std::string verdict_text(const ModemAnswer& answer);

}  // namespace zed::line
