/*
 * Turns a machine's register and vector calls into timed text lines, folding a repeating poll loop
 * into one count. The machine wrapper's before and after hooks hand events to the log, which
 * formats them without a time and passes them to a shared recorder. That either writes the text
 * with the clock's stamp or adds it to a running repeat count. Device events take a separate path
 * that closes a pending count first, so the output stays in order.
 */
#include "platform/host/trace.h"

#include <stdarg.h>

#include <cstdio>

#include "serial/uart_regs.h"

namespace zed::host {

namespace {
constexpr int kStampWidth = 12;

void to_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
}
}  // namespace

TraceLog::TraceLog(const Clock& clock, Sink sink) : clock_(clock), sink_(std::move(sink)) {
  if (!sink_) sink_ = to_stderr;
}

// A run that ends inside a poll loop still has its count held back, so it is written here; the
// sink must still be usable at this point.
TraceLog::~TraceLog() {
  flush();
}

// Five places for seconds, a point and six digits make the 12 columns; the rest below a
// microsecond is cut, not rounded, so 1977342999 ns gives 1.977342 after four blanks.
std::string TraceLog::stamp(Nanos t) const {
  char text[32];
  std::snprintf(text, sizeof text, "%*llu.%06llu", kStampWidth - 7,
                static_cast<unsigned long long>(t / kSecond),
                static_cast<unsigned long long>(t % kSecond / 1000));
  return text;
}

void TraceLog::emit(const std::string& text) {
  sink_(text + "\n");
}

void TraceLog::flush() {
  if (repeats_ > 0) {
    // The count is of accesses, not rounds: 2834 more with a cycle of 2 means 1417 further rounds.
    std::string cycle = cycle_.size() == 1
                            ? "the same"
                            : "the last " + std::to_string(cycle_.size()) + " over again";
    emit(std::string(kStampWidth, ' ') + "  ... " + std::to_string(repeats_) + " more " +
         (repeats_ == 1 ? "access" : "accesses") + ", " + cycle + ", until " +
         stamp(last_repeat_).substr(stamp(last_repeat_).find_first_not_of(' ')));
  }
  repeats_ = 0;
  cycle_.clear();
  // Forgetting the history too means a loop that resumes after a break is shown afresh before
  // counting starts again.
  recent_.clear();
}

void TraceLog::line(const char* format, ...) {
  flush();
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emit(stamp(clock_.now()) + "  line  " + text);
}

void TraceLog::access(const char* what, uint16_t port, const char* name, unsigned value,
                      bool in_handler) {
  // No time goes into this text, since repeats are found by comparing whole strings; a changed
  // value therefore breaks a cycle.
  char text[96];
  std::snprintf(text, sizeof text, "%-4s%s%03X %-4s  %02X", what, in_handler ? "isr " : "", port,
                name, value);
  record(text);
}

void TraceLog::vector(const char* what, uint8_t number, FarAddress handler, bool in_handler) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %s%u  %04X:%04X", what, in_handler ? "isr " : "", number,
                handler.segment, handler.offset);
  record(text);
}

void TraceLog::mark(const char* what, bool in_handler) {
  record(std::string(what) + (in_handler ? " isr" : ""));
}

void TraceLog::record(const std::string& text) {
  if (!cycle_.empty()) {
    if (text == cycle_[cycle_position_]) {
      cycle_position_ = (cycle_position_ + 1) % cycle_.size();
      ++repeats_;
      last_repeat_ = clock_.now();
      return;
    }
    flush();
  }
  // `text` closes a second round of the last p accesses: from here on, count instead.
  const size_t n = recent_.size();
  // Tries the shortest period first. With A, B, A written and B arriving, p = 1 fails and p = 2
  // matches: the cycle becomes B, A, this B is repeat 1, and A is expected next. The bound 2p - 1
  // <= n keeps the oldest index from going below zero.
  for (size_t p = 1; p <= kLongestCycle && 2 * p - 1 <= n; ++p) {
    bool repeats = recent_[n - p] == text;
    for (size_t i = 1; repeats && i < p; ++i)
      repeats = recent_[n - p + i] == recent_[n - 2 * p + i];
    if (!repeats) continue;
    cycle_.assign(recent_.end() - static_cast<long>(p), recent_.end());
    cycle_position_ = 1 % p;
    repeats_ = 1;
    last_repeat_ = clock_.now();
    return;
  }
  recent_.push_back(text);
  if (recent_.size() > 2 * kLongestCycle) recent_.erase(recent_.begin());
  emit(stamp(clock_.now()) + "  " + text);
}

void TracingMachine::name_uart(uint16_t base) {
  if (uart_count_ == kMaxUarts) return;
  uart_base_[uart_count_] = base;
  // The divisor latch is taken as off until a write to the LCR is seen.
  uart_lcr_[uart_count_] = 0;
  ++uart_count_;
}

const char* TracingMachine::name_of(uint16_t port, bool reading) const {
  if (port == pic::PIC_COMMAND) return "PIC";
  if (port == pic::PIC_MASK) return "IMR";
  for (int i = 0; i < uart_count_; ++i) {
    // Counted modulo 65536, as the bus decodes: a UART near 0xFFFF has registers at 0x0000.
    const uint16_t offset = static_cast<uint16_t>(port - uart_base_[i]);
    // A port below the base wraps to a large offset and is passed over too: base 2F8 with port 2F7
    // gives FFFF, while 2FD gives 5, the LSR.
    if (offset > uart::MSR) continue;
    const bool dlab = (uart_lcr_[i] & uart::LCR_DLAB) != 0;
    switch (offset) {
      case uart::RBR:
        return dlab ? "DLL" : (reading ? "RBR" : "THR");
      case uart::IER:
        return dlab ? "DLM" : "IER";
      case uart::IIR:
        return reading ? "IIR" : "FCR";
      case uart::LCR:
        return "LCR";
      case uart::MCR:
        return "MCR";
      case uart::LSR:
        return "LSR";
      default:
        return "MSR";
    }
  }
  return "";
}

void TracingMachine::before(const MachineCall& call) {
  const bool in_handler = !call.main_line;
  switch (call.kind) {
    case MachineCall::kIn:
      // Named as the registers stand before the read: a handler it lets in could change them.
      read_name_[call.main_line] = name_of(call.port, true);
      break;
    case MachineCall::kOut:
      log_.access("out", call.port, name_of(call.port, false), call.value, in_handler);
      // Follows the latch bit from the writes themselves: once 2FB is written with DLAB set, a
      // write to 2F8 is named DLL instead of THR.
      for (int i = 0; i < uart_count_; ++i) {
        if (call.port == static_cast<uint16_t>(uart_base_[i] + uart::LCR))
          uart_lcr_[i] = call.value;
      }
      break;
    case MachineCall::kSetVector:
      log_.vector("setv", call.number, call.handler, in_handler);
      break;
    case MachineCall::kInterruptsOff:
      log_.mark("cli", in_handler);
      break;
    case MachineCall::kInterruptsOn:
      log_.mark("sti", in_handler);
      break;
    default:
      break;
  }
}

void TracingMachine::after(const MachineCall& call) {
  const bool in_handler = !call.main_line;
  switch (call.kind) {
    case MachineCall::kIn:
      log_.access("in", call.port, read_name_[call.main_line], call.value, in_handler);
      break;
    case MachineCall::kGetVector:
      log_.vector("getv", call.number, call.handler, in_handler);
      break;
    default:
      break;
  }
}

}  // namespace zed::host
