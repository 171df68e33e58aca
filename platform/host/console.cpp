// Placeholder until the host console lands.
#include "platform/console.h"

#include <cstdlib>

namespace zed {
void clear_screen() {}
void move_cursor(int16_t, int16_t) {}
void set_colours(int16_t, int16_t) {}
void write_text(Text) {}
void write_line(Text) {}
Text poll_key() { return Text{nullptr, 0}; }
void wait_seconds(int32_t) {}
void terminate() { std::exit(0); }
CommandTail command_tail() { return CommandTail{nullptr, 0}; }
}  // namespace zed
