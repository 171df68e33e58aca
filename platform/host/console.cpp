// platform/console.h on the host homes: the operations act on the screen model of the run in
// progress, take keys from its key source and wait on its clock, running the machine meanwhile
// so that interrupts arrive during waits.
#include "platform/console.h"

#include <csetjmp>

#include "platform/host/machine.h"
#include "platform/host/session.h"

namespace zed {

namespace host {

namespace {
HostConsole* g_console = nullptr;

// How long a poll on a real keyboard that finds nothing rests, so the key prompt's loop does
// not keep a processor busy.
constexpr Nanos kPollRest = 1000000;
constexpr int kMaxWakeFds = 8;
}  // namespace

HostConsole* current_console() {
  return g_console;
}
void set_current_console(HostConsole* console) {
  g_console = console;
}

HostConsole::HostConsole(Clock& clock, KeySource& keys, Renderer& output)
    : clock_(clock), keys_(keys), output_(output) {}

bool HostConsole::idle(Nanos deadline, bool for_input) {
  const bool watch_keys = for_input || keys_.ends_waits();
  for (;;) {
    Machine* machine = installed_machine();
    if (machine) machine->service();
    if (watch_keys && keys_.pending()) return true;
    if (for_input && keys_.at_end()) return false;
    if (deadline != kNever && clock_.now() >= deadline) return true;

    Nanos until = deadline;
    int fds[kMaxWakeFds];
    int fd_count = 0;
    if (machine) {
      Nanos event = machine->next_event();
      if (event < until) until = event;
      fd_count = machine->wake_fds(fds, kMaxWakeFds - 1);
    }
    if (watch_keys) {
      Nanos arrival = keys_.next_arrival();
      if (arrival < until) until = arrival;
      if (keys_.wake_fd() >= 0) fds[fd_count++] = keys_.wake_fd();
    }
    output_.flush();
    clock_.idle_until(until, fds, fd_count);
  }
}

void HostConsole::finish_failed() {
  program_failed_ = true;
  finish(kFailureExitCode);
}

void HostConsole::finish(int exit_code) {
  exit_code_ = exit_code;
  std::longjmp(exit_point_, 1);
}

}  // namespace host

namespace {
host::HostConsole& console() {
  return *host::current_console();
}

const uint8_t* bytes_of(Text text) {
  return reinterpret_cast<const uint8_t*>(text.bytes);
}

// The key poll_key handed out last, valid until the next poll.
char g_key[2];
}  // namespace

void clear_screen() {
  console().model().clear();
}

void move_cursor(int16_t row, int16_t col) {
  console().model().move_cursor(row, col);
}

void set_colours(int16_t fg, int16_t bg) {
  console().model().set_colours(fg, bg);
}

void write_text(Text text) {
  console().model().write_text(bytes_of(text), text.length);
}

// The host console's screen is the one the user watches, whatever form its stream takes.
void show_text(Text text) {
  write_text(text);
}

void write_line(Text text) {
  console().model().write_line(bytes_of(text), text.length);
}

Text poll_key() {
  host::HostConsole& c = console();
  host::KeySource& keys = c.keys();
  if (host::Machine* machine = host::installed_machine()) machine->service();
  if (!keys.pending()) {
    if (keys.at_end()) c.finish(0);
    // Redirected input waits for its next byte; a script moves the clock on to its next key;
    // a real keyboard rests a moment and reports nothing.
    host::Nanos until = host::kNever;
    if (keys.ends_waits()) {
      until = keys.next_arrival();
      if (until == host::kNever) until = c.clock().now() + host::kPollRest;
    }
    if (!c.idle(until, true)) c.finish(0);
    if (!keys.pending()) return Text{g_key, 0};
  }
  host::Key key = keys.take();
  g_key[0] = static_cast<char>(key.bytes[0]);
  g_key[1] = static_cast<char>(key.bytes[1]);
  return Text{g_key, key.length};
}

void wait_seconds(int32_t n) {
  host::HostConsole& c = console();
  int64_t ticks = 18 * static_cast<int64_t>(n) + (static_cast<int64_t>(n) + 2) / 5;
  host::Nanos deadline = c.clock().now();
  if (ticks > 0) deadline += host::ticks_to_nanos(static_cast<uint64_t>(ticks));
  c.idle(deadline, false);
  // Only a key ends a pause before its time.
  if (c.clock().now() < deadline) c.note_pause_ended_by_key(c.clock().now());
}

void terminate() {
  console().finish(0);
}

void terminate_failure() {
  console().finish_failed();
}

CommandTail command_tail() {
  std::string& tail = console().tail();
  uint16_t length = tail.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(tail.size());
  return CommandTail{tail.data(), length};
}

}  // namespace zed
