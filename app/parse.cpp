// The command line into port_base, irq_line and bad_args: a standard name, H and three
// hexadecimal digits, or a decimal number at the start; the I option; the final checks.
#include "app/hook.h"

namespace zed {

namespace {
struct StandardPort {
  Text name;
  int16_t base;
  int16_t irq;
};

// Tested in this order; a later match wins. Not the driver's table of port codes (serial/port.h,
// where COM3 and COM4 share IRQ 4 and 3 as PC cards ship): a name on the command line gives COM3
// and COM4 lines of their own, IRQ 5 and 7, as the help screen's table lists them.
constexpr StandardPort kStandardPorts[] = {
    {text_of("COM1"), 0x3F8, 4},
    {text_of("COM2"), 0x2F8, 3},
    {text_of("COM3"), 0x3E8, 5},
    {text_of("COM4"), 0x2E8, 7},
};

constexpr Text kRefusedInDecimal = text_of("ABCDEF");
// The first interrupt controller, the only one the driver serves, has lines 0..7.
constexpr int16_t kHighestIrq = 7;
constexpr uint16_t kDecimalWidth = 4;

// The 1-based position of `needle` in command_text, 0 when it does not occur.
uint16_t position_of(Text needle) {
  return text_find(command_text, needle);
}

// The character at 1-based position `i` of command_text, as a one-character text.
Text character(uint16_t i) {
  return Text{command_text.bytes + (i - 1), 1};
}

int16_t hex_digit_value(uint16_t i) {
  return static_cast<int16_t>(text_find(Text{kHexDigits, 16}, character(i)) - 1);
}

void standard_name_form() {
  for (const StandardPort& port : kStandardPorts) {
    if (position_of(port.name) > 0) {
      port_base = port.base;
      irq_line = port.irq;
    }
  }
}

// False when a bad digit ends the parse before the I option.
bool hexadecimal_form() {
  port_base = 0;
  uint16_t p = position_of(text_of("H"));
  if (p + 3 > command_text.length) return true;
  static constexpr int16_t kWeights[3] = {256, 16, 1};
  for (uint16_t i = 1; i <= 3; ++i) {
    int16_t d = hex_digit_value(static_cast<uint16_t>(p + i));
    if (d == -1) {
      bad_args = TRUE;
      return false;
    }
    port_base = static_cast<int16_t>(port_base + d * kWeights[i - 1]);
  }
  return true;
}

void decimal_form() {
  // Counted from 0 with <: a 16-bit position run up to a length of 65,535 with <= would wrap
  // round to 0 and never end.
  for (uint16_t i = 0; i < command_text.length; ++i) {
    if (text_find(kRefusedInDecimal, Text{command_text.bytes + i, 1}) > 0) {
      bad_args = TRUE;
      port_base = 0;
      return;
    }
  }
  uint16_t width = command_text.length < kDecimalWidth ? command_text.length : kDecimalWidth;
  Decimal value = leading_number(Text{command_text.bytes, width});
  if (!value.valid) bad_args = TRUE;
  port_base = decimal_to_int16(value);
}

void irq_option() {
  uint16_t p = position_of(text_of("I"));
  if (p > 0 && p < command_text.length) {
    irq_line = decimal_to_int16(leading_number(character(static_cast<uint16_t>(p + 1))));
  }
}
}  // namespace

void parse_arguments() {
  port_base = 0;
  irq_line = 0;

  // command_line has its leading spaces skipped and its letters raised already; what is left
  // is the trailing spaces.
  uint16_t length = command_line.length;
  while (length > 0 && command_line.at(static_cast<uint16_t>(length - 1)) == ' ') --length;
  command_text = Text{command_line.bytes, length};

  bool read_irq = true;
  if (position_of(text_of("COM")) > 0) {
    standard_name_form();
  } else if (position_of(text_of("H")) > 0) {
    read_irq = hexadecimal_form();
  } else {
    decimal_form();
  }
  if (read_irq) irq_option();

  if (irq_line == 0) bad_args = TRUE;
  if (port_base == 0) bad_args = TRUE;
  // IRQ 8 and 9 would need the second interrupt controller.
  if (irq_line > kHighestIrq) bad_args = TRUE;
}

}  // namespace zed
