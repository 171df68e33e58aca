// The number a text begins with, read the way BASIC's VAL reads it, as an exact decimal.
#include "app/hook.h"

namespace zed {

namespace {
constexpr uint8_t kSpace = 32;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;

// Past nine places a fraction is no longer kept: 10^9 is the largest power of ten in 32 bits.
constexpr uint16_t kMaxScale = 9;
constexpr uint32_t kMaxDigits = 400000000;  // one more digit would not fit in 32 bits

bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// Blanks between the parts of a decimal number are passed over.
bool is_passed_over(uint8_t c) {
  return c == kSpace || c == kTab || c == kLineFeed || c == kCarriageReturn;
}

Decimal octal_number(Text text, uint16_t i) {
  Decimal value{false, 0, 0, true};
  if (i < text.length && text.at(i) == 'O') ++i;
  while (i < text.length && text.at(i) >= '0' && text.at(i) <= '7') {
    if (value.digits < kMaxDigits) value.digits = value.digits * 8 + (text.at(i) - '0');
    ++i;
  }
  return value;
}
}  // namespace

Decimal leading_number(Text text) {
  uint16_t i = 0;
  while (i < text.length &&
         (text.at(i) == kSpace || text.at(i) == kTab || text.at(i) == kLineFeed)) {
    ++i;
  }
  if (i < text.length && text.at(i) == '&') return octal_number(text, static_cast<uint16_t>(i + 1));

  Decimal value{false, 0, 0, true};
  bool signed_or_pointed = false;
  bool any_digit = false;
  bool after_point = false;
  if (i < text.length && (text.at(i) == '+' || text.at(i) == '-')) {
    value.negative = text.at(i) == '-';
    signed_or_pointed = true;
    ++i;
  }
  for (; i < text.length; ++i) {
    uint8_t c = text.at(i);
    if (is_passed_over(c)) continue;
    if (c == '.' && !after_point) {
      after_point = true;
      signed_or_pointed = true;
      continue;
    }
    if (!is_digit(c)) break;
    any_digit = true;
    if (after_point && value.scale == kMaxScale) continue;
    if (value.digits >= kMaxDigits) continue;
    value.digits = value.digits * 10 + (c - '0');
    if (after_point) ++value.scale;
  }
  // A type mark after a number with a point, or after a sign or point alone, makes no value.
  if (i < text.length && (text.at(i) == '%' || text.at(i) == '&') &&
      (after_point || (signed_or_pointed && !any_digit))) {
    value.valid = false;
  }
  if (!any_digit) value.negative = false;
  return value;
}

int16_t decimal_to_int16(Decimal value) {
  uint32_t power = 1;
  for (uint16_t s = 0; s < value.scale; ++s) power *= 10;
  uint32_t whole = value.digits / power;
  uint32_t rest = value.digits % power;
  // Nearest integer; exactly halfway goes to the even one.
  if (rest > power - rest || (rest == power - rest && (whole & 1) != 0)) ++whole;
  int32_t result = static_cast<int32_t>(whole);
  return static_cast<int16_t>(value.negative ? -result : result);
}

}  // namespace zed
