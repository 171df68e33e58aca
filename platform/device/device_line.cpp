#include "platform/device/device_line.h"

#include <stdarg.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line/line_frame.h"
#include "serial/uart_regs.h"

namespace zed::device {

using namespace uart;

namespace {
constexpr uint8_t kFrameBits = LCR_FRAME;
constexpr uint8_t kOutputBits = MCR_DTR | MCR_RTS;

// The rates a serial device takes that a divisor of the 1.8432 MHz crystal gives.
constexpr uint32_t kRates[] = {50,   75,   110,  150,  200,   300,   600,   1200,
                               1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A change of speed or of the modem lines waits this long at most for the bytes before it.
constexpr host::Nanos kSettleLimit = 2 * host::kSecond;
// Bytes held while the device's own queue is full, before the line counts as stalled.
constexpr size_t kMaxPending = 4096;

bool hung_up(int error) {
  return error == EIO || error == EPIPE || error == ENXIO || error == ENODEV;
}
}  // namespace

bool frame_for_registers(uint16_t divisor, uint8_t lcr, Frame& frame) {
  if (divisor == 0) return false;
  frame.baud = 0;
  for (uint32_t rate : kRates) {
    if (BAUD_CLOCK / rate == divisor) frame.baud = rate;
  }
  if (frame.baud == 0) return false;
  frame.data_bits = static_cast<uint8_t>(line::data_bits(lcr));
  frame.stop_bits = (lcr & LCR_STOP_BITS) ? 2 : 1;
  frame.parity = line::parity_letter(lcr);
  return true;
}

bool registers_for_frame(const Frame& frame, uint16_t& divisor, uint8_t& lcr) {
  lcr = static_cast<uint8_t>((frame.data_bits - line::kFewestDataBits) & LCR_WORD_BITS);
  if (frame.stop_bits == 2) lcr |= LCR_STOP_BITS;
  switch (frame.parity) {
    case 'O':
      lcr |= LCR_PEN;
      break;
    case 'E':
      lcr |= LCR_PEN | LCR_EPS;
      break;
    case 'M':
      lcr |= LCR_PEN | LCR_STICK;
      break;
    case 'S':
      lcr |= LCR_PEN | LCR_STICK | LCR_EPS;
      break;
    default:
      break;
  }
  divisor = 0;
  for (uint32_t rate : kRates) {
    if (rate == frame.baud) divisor = static_cast<uint16_t>(BAUD_CLOCK / rate);
  }
  return divisor != 0;
}

std::string frame_text(const Frame& frame) {
  char text[48];
  std::snprintf(text, sizeof text, "%u baud %u%c%u", frame.baud, frame.data_bits, frame.parity,
                frame.stop_bits);
  return text;
}

DeviceLine::DeviceLine(LineControl& control, std::string name, const FoundRegisters& found,
                       host::TraceLog* trace)
    : control_(control),
      name_(std::move(name)),
      found_(found),
      trace_(trace),
      divisor_(found.divisor),
      lcr_(static_cast<uint8_t>(found.lcr & kFrameBits)),
      mcr_(static_cast<uint8_t>(found.mcr & kOutputBits)) {
  int lines = 0;
  int error = control_.get_modem_lines(lines);
  has_modem_lines_ = error == 0;
  if (error != 0 && error != ENOTTY && error != EINVAL)
    fail_errno("reading the modem lines", error);
  if (!has_modem_lines_)
    note("%s has no modem-control lines: CTS and DSR read set, DCD clear", name_.c_str());
}

void DeviceLine::start(host::Nanos now) {
  record_.start(now);
  record_.note_frame(now, divisor_, lcr_);
  record_.note(now, line::LineEvent::kDtr, (mcr_ & MCR_DTR) != 0);
  record_.note(now, line::LineEvent::kRts, (mcr_ & MCR_RTS) != 0);
}

void DeviceLine::note(const char* format, ...) {
  if (!trace_) return;
  finish_trace();
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  trace_->line("%s", text);
}

void DeviceLine::note_received(uint8_t byte) {
  if (!trace_) return;
  // A far side that never stops would fill the trace with copies of its bytes: past a run of
  // them, only their count.
  if (received_in_a_row_ >= kTracedInARow) {
    ++received_untraced_;
    return;
  }
  trace_->line("%s: received %02X", name_.c_str(), byte);
  ++received_in_a_row_;
}

void DeviceLine::finish_trace() {
  received_in_a_row_ = 0;
  if (!trace_ || received_untraced_ == 0) return;
  const unsigned long long count = received_untraced_;
  received_untraced_ = 0;
  trace_->line("%s: ... %llu more %s received", name_.c_str(), count,
               count == 1 ? "byte" : "bytes");
}

void DeviceLine::fail(const std::string& cause) {
  if (failed()) return;
  failure_ = name_ + ": " + cause;
  note("failed: %s", failure_.c_str());
}

void DeviceLine::fail_errno(const char* doing, int error) {
  if (hung_up(error)) {
    if (!failed()) gone_ = true;
    fail(std::string("I/O error while ") + doing + " (the device went away or hung up)");
  } else {
    fail(std::string("error while ") + doing + ": " + std::strerror(error));
  }
}

bool DeviceLine::flush_pending() {
  while (!pending_.empty()) {
    int error = control_.write_byte(pending_.front());
    if (error == EAGAIN) return false;
    if (error != 0) {
      fail_errno("sending", error);
      return false;
    }
    pending_.pop_front();
  }
  return true;
}

bool DeviceLine::settle_output() {
  if (!flush_pending()) {
    if (failed()) return false;
    // The device's queue is full: let it empty, then the held bytes go in.
    int error = control_.drain(kSettleLimit);
    if (error != 0 && error != ETIMEDOUT) {
      fail_errno("sending", error);
      return false;
    }
    if (error == ETIMEDOUT || !flush_pending()) {
      fail("output stalled: the device takes no more bytes");
      return false;
    }
  }
  int error = control_.drain(kSettleLimit);
  if (error == ETIMEDOUT) {
    int queued = 0;
    control_.output_queue(queued);
    fail("output stalled: " + std::to_string(queued) + " bytes not sent after 2 s");
    return false;
  }
  if (error != 0) {
    fail_errno("sending", error);
    return false;
  }
  return true;
}

void DeviceLine::settings_changed(uint16_t divisor, uint8_t lcr, host::Nanos now) {
  if (failed()) return;
  if (lcr & LCR_BREAK) note("break asked for: not sent on %s", name_.c_str());
  // The divisor is written a byte at a time with the latch selected; it counts once the LCR
  // gives the data registers back.
  if (lcr & LCR_DLAB) return;
  const uint8_t frame_bits = static_cast<uint8_t>(lcr & kFrameBits);
  if (divisor == divisor_ && frame_bits == lcr_) return;

  if (divisor == found_.divisor && frame_bits == (found_.lcr & kFrameBits)) {
    if (!settle_output()) return;
    int error = control_.restore_frame();
    if (error != 0) {
      fail_errno("putting the settings back", error);
      return;
    }
    note("%s: rate and frame back as found", name_.c_str());
  } else {
    Frame frame{};
    if (!frame_for_registers(divisor, frame_bits, frame)) {
      char cause[96];
      if (divisor == 0) {
        std::snprintf(cause, sizeof cause, "a divisor of 0 gives no rate");
      } else {
        std::snprintf(cause, sizeof cause, "%ld baud (divisor %u) is no rate the device takes",
                      static_cast<long>(BAUD_CLOCK / divisor), divisor);
      }
      fail(cause);
      return;
    }
    if (!settle_output()) return;
    int error = control_.set_frame(frame);
    if (error == EINVAL) {
      fail("the device refuses " + frame_text(frame));
      return;
    }
    if (error != 0) {
      fail_errno(("setting " + frame_text(frame)).c_str(), error);
      return;
    }
    note("%s: %s", name_.c_str(), frame_text(frame).c_str());
  }
  divisor_ = divisor;
  lcr_ = frame_bits;
  record_.note_frame(now, divisor_, lcr_);
}

void DeviceLine::control_changed(uint8_t mcr, host::Nanos now) {
  if (failed()) return;
  if (mcr & MCR_LOOP) note("loop-back asked for: %s has none", name_.c_str());
  const uint8_t wanted = static_cast<uint8_t>(mcr & kOutputBits);
  const uint8_t changed = static_cast<uint8_t>(wanted ^ mcr_);
  if (changed == 0) return;
  if (!settle_output()) return;

  struct Pin {
    uint8_t mcr_bit;
    int line;
    const char* name;
    line::LineEvent::Kind kind;
  };
  static constexpr Pin kPins[] = {{MCR_DTR, modem_line::kDtr, "DTR", line::LineEvent::kDtr},
                                  {MCR_RTS, modem_line::kRts, "RTS", line::LineEvent::kRts}};
  for (const Pin& pin : kPins) {
    if (!(changed & pin.mcr_bit)) continue;
    const bool high = (wanted & pin.mcr_bit) != 0;
    if (!has_modem_lines_) {
      note("%s: %s %s (no modem-control lines: noted only)", name_.c_str(), pin.name,
           high ? "high" : "low");
      record_.note(now, pin.kind, high);
      mcr_ = static_cast<uint8_t>(mcr_ ^ pin.mcr_bit);
      continue;
    }
    int error = high ? control_.raise_modem_lines(pin.line) : control_.lower_modem_lines(pin.line);
    if (error != 0) {
      fail_errno(high ? "raising the modem lines" : "dropping the modem lines", error);
      return;
    }
    note("%s: %s %s", name_.c_str(), pin.name, high ? "high" : "low");
    record_.note(now, pin.kind, high);
    mcr_ = static_cast<uint8_t>(mcr_ ^ pin.mcr_bit);
  }
}

uint8_t DeviceLine::status_inputs(host::Nanos now) {
  using namespace sim::line_input;
  uint8_t status = static_cast<uint8_t>(kCts | kDsr);
  if (has_modem_lines_ && !failed()) {
    int lines = 0;
    int error = control_.get_modem_lines(lines);
    if (error != 0) {
      fail_errno("reading the modem lines", error);
      return status_ == 0xFF ? 0 : status_;
    }
    status = 0;
    if (lines & modem_line::kCts) status |= kCts;
    if (lines & modem_line::kDsr) status |= kDsr;
    if (lines & modem_line::kRi) status |= kRi;
    if (lines & modem_line::kDcd) status |= kDcd;
  } else if (failed() && status_ != 0xFF) {
    status = status_;
  }
  if (status != status_) {
    note("%s: CTS %d DSR %d RI %d DCD %d", name_.c_str(), (status & kCts) != 0,
         (status & kDsr) != 0, (status & kRi) != 0, (status & kDcd) != 0);
    struct Input {
      uint8_t bit;
      line::LineEvent::Kind kind;
    };
    static constexpr Input kInputs[] = {{kCts, line::LineEvent::kCts},
                                        {kDsr, line::LineEvent::kDsr},
                                        {kRi, line::LineEvent::kRi},
                                        {kDcd, line::LineEvent::kDcd}};
    // The first reading is the lines' state since time 0: nothing changed them in between
    // that the run could know of, and a line drawn low until then would seem to rise later.
    const host::Nanos at = status_ == 0xFF ? record_.start_time() : now;
    for (const Input& input : kInputs) {
      if (status_ == 0xFF || ((status ^ status_) & input.bit))
        record_.note(at, input.kind, (status & input.bit) != 0);
    }
    status_ = status;
  }
  return status;
}

void DeviceLine::character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) {
  if (failed()) return;
  // Into the record once the device has it (written, or held to be written), with the time it
  // started out of the UART.
  const host::Nanos time = line::character_time(line::LineFrame{divisor, lcr});
  const host::Nanos started = now > time ? now - time : 0;
  if (!flush_pending()) {
    if (failed()) return;
    if (pending_.size() >= kMaxPending) {
      fail("output stalled: the device takes no more bytes");
      return;
    }
    pending_.push_back(byte);
    record_.note(started, line::LineEvent::kTxd, byte);
    note("%s: queued %02X (the device's queue is full)", name_.c_str(), byte);
    return;
  }
  int error = control_.write_byte(byte);
  if (error == EAGAIN) {
    pending_.push_back(byte);
    record_.note(started, line::LineEvent::kTxd, byte);
    note("%s: queued %02X (the device's queue is full)", name_.c_str(), byte);
    return;
  }
  if (error != 0) {
    fail_errno("sending", error);
    return;
  }
  record_.note(started, line::LineEvent::kTxd, byte);
  note("%s: sent %02X", name_.c_str(), byte);
}

bool DeviceLine::output_drained(host::Nanos now) {
  if (failed()) return true;
  const bool taken = flush_pending();
  if (failed()) return true;
  int queued = 0;
  if (taken) {
    int error = control_.output_queue(queued);
    if (error != 0) {
      fail_errno("reading the output queue", error);
      return true;
    }
    if (queued == 0) {
      held_since_ = host::kNever;
      return true;
    }
  }
  // Output that stops leaving ends the wait for the transmitter as a stall, as it ends any
  // other wait for the output: after kSettleLimit of the clock without a byte gone.
  const size_t left = pending_.size() + static_cast<size_t>(queued);
  if (held_since_ == host::kNever || left < held_left_) {
    held_since_ = now;
    held_left_ = left;
  }
  if (now - held_since_ < kSettleLimit) return false;
  fail(taken ? "output stalled: " + std::to_string(queued) + " bytes not sent after 2 s"
             : std::string("output stalled: the device takes no more bytes"));
  return true;
}

bool DeviceLine::receive(host::Nanos now, sim::ReceivedCharacter& out) {
  if (failed()) return false;
  flush_pending();
  // One byte on the wire at a time, one character time after the last: what the device holds
  // beyond that stays in the device (a far side that floods waits, or the device's own
  // buffer overflows), never in the program.
  if (!held_) {
    uint8_t byte = 0;
    int error = control_.read_byte(byte);
    if (error == EAGAIN || error == EINTR) return false;
    if (error != 0) {
      fail_errno("receiving", error);
      return false;
    }
    const host::Nanos spacing = line::character_time(line::LineFrame{divisor_, lcr_});
    host::Nanos at = last_arrival_ + spacing;
    if (at < now) at = now;
    held_ = Arrival{byte, at};
    ++bytes_read_;
    note_received(byte);
  }
  if (held_->at > now) return false;
  // Into the record with the time it started on the wire.
  const host::Nanos time = line::character_time(line::LineFrame{divisor_, lcr_});
  record_.note(held_->at > time ? held_->at - time : 0, line::LineEvent::kRxd, held_->byte);
  out = sim::ReceivedCharacter{held_->byte, false};
  last_arrival_ = held_->at;
  held_.reset();
  return true;
}

host::Nanos DeviceLine::next_arrival() const {
  return held_ && !failed() ? held_->at : host::kNever;
}

int DeviceLine::wake_fds(int* fds, int max) const {
  // A byte on its way is due at next_arrival; until it is taken, the device is not read.
  if (failed() || held_ || max < 1 || control_.fd() < 0) return 0;
  fds[0] = control_.fd();
  return 1;
}

}  // namespace zed::device
