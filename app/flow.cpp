// The run from top to bottom: truth values, title box, then one of the three roads.
#include "app/hook.h"
#include "platform/console.h"

namespace zed {

int16_t FALSE;
int16_t TRUE;
Text command_line;
Text command_text;
int16_t port_base;
int16_t irq_line;
int16_t bad_args;
int16_t keep_dtr;

void hook_state_reset() {
  FALSE = 0;
  TRUE = 0;
  bad_args = 0;
  port_base = 0;
  irq_line = 0;
  command_line = Text{"", 0};
  command_text = Text{"", 0};
}

Text normalised_command_line(CommandTail tail) {
  uint16_t start = 0;
  while (start < tail.length && tail.bytes[start] == ' ') ++start;
  uint16_t end = start;
  while (end < tail.length && tail.bytes[end] != '\r' && tail.bytes[end] != '\0') {
    tail.bytes[end] = static_cast<char>(upper_case(static_cast<uint8_t>(tail.bytes[end])));
    ++end;
  }
  return Text{tail.bytes + start, static_cast<uint16_t>(end - start)};
}

void read_command_line() {
  command_line = normalised_command_line(command_tail());
}

void zed_main() {
  FALSE = 0;
  TRUE = static_cast<int16_t>(~FALSE);
  // A host runs the program more than once in one process; each run starts from FALSE.
  bad_args = FALSE;
  read_command_line();

  clear_screen();
  draw_title_box();

  if (command_line.length == 0) show_help(false);
  parse_arguments();
  if (bad_args == TRUE) show_help(true);
  // Nothing is opened at a place where no UART can sit, nor on the keyboard's IRQ.
  if (write_port_refusal()) show_help(true);
  hook_command_sequence();
}

}  // namespace zed
