#include "parse_model.h"

#include <cmath>

namespace zed::fuzz {

namespace {

bool blank_before_number(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool blank_inside_number(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

// 1-based position of the first occurrence, 0 for none.
size_t position(const std::string& text, const std::string& what) {
  size_t at = text.find(what);
  return at == std::string::npos ? 0 : at + 1;
}

// Nearest integer, halfway to the even one (the processor's default rounding).
int to_integer(double value) {
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

double model_leading_number(const std::string& text, bool& defined) {
  defined = true;
  size_t i = 0;
  while (i < text.size() && blank_before_number(text[i])) ++i;

  if (i < text.size() && text[i] == '&') {
    ++i;
    if (i < text.size() && text[i] == 'O') ++i;
    double value = 0;
    // "&O17" gives 1 * 8 + 7 = 15; with no octal digit the value is 0 and still defined.
    while (i < text.size() && text[i] >= '0' && text[i] <= '7')
      value = value * 8 + (text[i++] - '0');
    return value;
  }

  // sign, digits, point, digits, with blanks passed over anywhere among them
  double sign = 1;
  bool had_sign = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    sign = text[i] == '-' ? -1 : 1;
    had_sign = true;
    ++i;
  }
  std::string whole, fraction;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // Blanks don't end the number, so "1 2" reads as 12.
    if (blank_inside_number(c)) continue;
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!decimal_digit(c)) break;
    (point ? fraction : whole).push_back(c);
  }
  const bool any_digit = !whole.empty() || !fraction.empty();
  // A type mark after a point, as in "1.5%", or after a sign without digits, as in "+%", gives no
  // value; "12%" is plain 12.
  if (i < text.size() && (text[i] == '%' || text[i] == '&')) {
    if (point || ((had_sign || point) && !any_digit)) defined = false;
  }
  if (!any_digit) return 0;
  double value = whole.empty() ? 0 : std::stod(whole);
  if (!fraction.empty()) value += std::stod("0." + fraction);
  return sign * value;
}

ParseVerdict model_parse(const std::string& tail) {
  ParseVerdict v{false, false, 0, 0, true, {}};

  // The command line: leading spaces skipped, ended before CR or NUL, a..z raised.
  std::string line;
  size_t i = 0;
  while (i < tail.size() && tail[i] == ' ') ++i;
  for (; i < tail.size() && tail[i] != '\r' && tail[i] != '\0'; ++i) {
    char c = tail[i];
    line.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // A tail of spaces alone ends here, so the text trimmed below keeps at least one character.
  if (line.empty()) return v;
  v.parsed = true;

  // Step 2: trailing spaces off.
  std::string text = line;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  v.command_text = text;
  const size_t length = text.size();

  bool read_i = true;
  if (position(text, "COM") > 0) {
    static const struct {
      const char* name;
      int base;
      int irq;
    } kNames[] = {{"COM1", 0x3F8, 4}, {"COM2", 0x2F8, 3}, {"COM3", 0x3E8, 5}, {"COM4", 0x2E8, 7}};
    for (const auto& n : kNames) {
      if (position(text, n.name) > 0) {
        v.port_base = n.base;
        v.irq_line = n.irq;
      }
    }
  } else if (size_t p = position(text, "H"); p > 0) {
    v.port_base = 0;
    if (p + 3 <= length) {
      static const std::string kHex = "0123456789ABCDEF";
      static const int kWeight[] = {256, 16, 1};
      for (int k = 1; k <= 3; ++k) {
        // p is 1-based, so p + k - 1 indexes the k-th character after the H: "H2F8" gives 2 * 256
        // + 15 * 16 + 8 = 760.
        size_t at = kHex.find(text[p + k - 1]);
        if (at == std::string::npos) {
          v.bad = true;
          read_i = false;
          break;
        }
        v.port_base += static_cast<int>(at) * kWeight[k - 1];
      }
    }
  } else if (text.find_first_of("ABCDEF") != std::string::npos) {
    v.bad = true;
    v.port_base = 0;
  } else {
    bool defined;
    double value = model_leading_number(text.substr(0, 4), defined);
    v.port_base = to_integer(value);
    if (!defined) {
      v.bad = true;
      v.port_defined = false;
    }
  }

  if (read_i) {
    size_t p = position(text, "I");
    if (p > 0 && p < length) {
      bool defined;
      v.irq_line = to_integer(model_leading_number(text.substr(p, 1), defined));
    }
    if (v.irq_line == 0) v.bad = true;
    if (v.port_base == 0) v.bad = true;
    // This host refuses the lines of the second interrupt controller.
    if (v.irq_line == 8 || v.irq_line == 9) v.bad = true;
  }
  return v;
}

}  // namespace zed::fuzz
