// The hook utility: takes the modem off hook ("ATH1") or, with X, back on hook ("ATH0"),
// and sends nothing when the modem reports a carrier at the start (the carrier is tested once).
#pragma once

#include <stdint.h>

#include "platform/console.h"
#include "platform/text.h"

namespace zed {

// The utility's truth values, set first thing in every run: FALSE 0, TRUE its complement.
extern int16_t FALSE;
extern int16_t TRUE;

extern Text command_line;  // leading spaces skipped, ended before CR or NUL, a..z raised
extern Text command_text;  // command_line without trailing spaces
extern int16_t port_base;  // 0: no port
extern int16_t irq_line;   // 0: no interrupt line
extern int16_t bad_args;   // TRUE when the arguments are unusable
// Non-zero: DTR stays up after the command, so a modem set to hang up on a DTR drop stays off
// hook. Set only by a host that offers it; ZED.COM never sets it, and hook_state_reset leaves
// it as the host set it.
extern int16_t keep_dtr;

// One whole run, top to bottom; every road ends through terminate.
[[noreturn]] void zed_main();

// The command line within a command tail, made in place: leading spaces skipped, ended before
// the first CR or NUL, a..z raised.
Text normalised_command_line(CommandTail tail);
// command_line from the program's own command tail.
void read_command_line();
// The utility's variables as a freshly loaded program finds them (all 0), for a host that runs
// the program, or its parser, more than once in one process.
void hook_state_reset();
// The two-line title box with its shade on rows 1..3; leaves the cursor at row 5, column 1,
// colours 7 on 0.
void draw_title_box();

// Turns command_line into command_text, port_base, irq_line and bad_args.
void parse_arguments();

// An exact decimal value: (negative ? -1 : 1) * digits / 10^scale. Wide enough for the
// four characters the parser ever hands over.
struct Decimal {
  bool negative;
  uint32_t digits;
  uint16_t scale;
  bool valid;  // false for a '%' or '&' after a point or a lone sign or point
};

// The sixteen hexadecimal digits, in one copy for the parser and the line builder.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The letters a..z raised, everything else as it is.
constexpr uint8_t upper_case(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

// The number the text begins with (decimal with optional sign and point, or &O octal).
Decimal leading_number(Text text);
// The nearest 16-bit integer, halfway cases to the even one.
int16_t decimal_to_int16(Decimal value);

// A line of at most one screen width, built piece by piece; what would pass the last column
// is cut.
struct ScreenLine {
  static constexpr uint16_t kWidth = 80;
  char bytes[kWidth];
  uint16_t length;

  void add(Text text);
  // At least three hexadecimal digits, as the help screen writes a port (3F8, 040, FFFF).
  void add_port(uint16_t port);
  // The line made afresh: `text`, or `before`, the port as add_port writes it, and `after`.
  void set(Text text);
  void set(Text before, uint16_t port, Text after);
  Text text() const { return Text{bytes, length}; }
};
// The one line a run builds: a refusal, the no-UART line or the stuck wait's, never two.
extern ScreenLine screen_line;

// When the placement rule refuses the port and IRQ the parser found: one line on row 4 that
// says why, and true. The help screen with its prompt follows, as for unusable arguments.
bool write_port_refusal();

// The help screen, with or without the "Press any key for help" prompt; ends the program.
[[noreturn]] void show_help(bool with_prompt);
// The carrier test, DTR pulse and hook command; ends the program.
[[noreturn]] void hook_command_sequence();

}  // namespace zed
