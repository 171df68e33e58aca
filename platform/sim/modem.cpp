// The modem's line side: what it sends and when, what it receives, its pins and hook.
#include "platform/sim/modem.h"
#include "platform/host/ascii.h"

#include "serial/uart_regs.h"

namespace zed::sim {

namespace {
using host::ascii::kXoff;
using host::ascii::kXon;
constexpr uint32_t kBulkValues = 254;  // every byte value but XON and XOFF
}  // namespace

// The UART is taken to match the modem's own frame until settings_changed reports another.
// char_time_ is worked out once, from the modem's frame, so its sending pace never follows the
// UART.
Modem::Modem(line::LineFrame frame, ModemProfile profile)
    : frame_(frame), char_time_(character_time(frame)), uart_frame_(frame), profile_(profile) {
  restore_profile();
}

uint8_t Modem::bulk_byte(uint32_t index) {
  // The two steps open a gap at XON (0x11) and then at XOFF (0x13), and must run in that order
  // because the second tests the shifted value: 16 stays 16, 17 becomes 18, 18 becomes 19 and then
  // 20, and 253 ends at 255.
  uint32_t v = index % kBulkValues;
  if (v >= kXon) ++v;
  if (v >= kXoff) ++v;
  return static_cast<uint8_t>(v);
}

std::string Modem::received() const {
  std::string out;
  for (const line::LineEvent& e : record_.events()) {
    // Characters that came in at the wrong rate or frame are in the record too, but they are not
    // data.
    if (e.kind == line::LineEvent::kTxd && !(e.flags & line::LineEvent::kFramingError))
      out.push_back(static_cast<char>(e.value));
  }
  return out;
}

std::string Modem::sent() const {
  std::string out;
  for (const line::LineEvent& e : record_.events()) {
    if (e.kind == line::LineEvent::kRxd && !(e.flags & line::LineEvent::kFiller))
      out.push_back(static_cast<char>(e.value));
  }
  return out;
}

void Modem::start_call(host::Nanos now) {
  set_hook(true, now);
  set_carrier(true, now);
  on_line_ = true;
}

void Modem::set_carrier(bool up, host::Nanos now) {
  if (up == carrier_) return;
  carrier_ = up;
  record_.note(now, line::LineEvent::kDcd, up);
  notify_watcher();
}

void Modem::set_hook(bool off, host::Nanos now) {
  if (off == off_hook_) return;
  off_hook_ = off;
  record_.note(now, line::LineEvent::kHook, off);
}

void Modem::hang_up(host::Nanos now) {
  set_hook(false, now);
  set_carrier(false, now);
  on_line_ = false;
}

void Modem::queue(uint8_t byte, uint8_t flags, host::Nanos now) {
  // Sent entries are only stepped over by queue_head_; the storage is reclaimed here, once all of
  // them have gone.
  if (queue_head_ == queue_.size()) {
    queue_.clear();
    queue_head_ = 0;
  }
  queue_.push_back(Queued{byte, flags, now});
}

void Modem::queue_text(const char* text, uint8_t flags, host::Nanos now) {
  for (; *text; ++text) queue(static_cast<uint8_t>(*text), flags, now);
}

void Modem::send(const std::string& bytes, host::Nanos now) {
  // Characters due before `now` must start first. Queued bytes go ahead of bulk ones, so bulk
  // characters that should already be on the wire would otherwise wait behind the new bytes.
  fill_wire(now);
  for (char c : bytes) queue(static_cast<uint8_t>(c), 0, now);
  notify_watcher();
}

void Modem::start_bulk(uint32_t count, host::Nanos now) {
  fill_wire(now);
  // This replaces whatever was left of an earlier bulk run and restarts the pattern; queued bytes
  // are kept.
  bulk_left_ = count;
  bulk_index_ = 0;
  bulk_ready_ = now;
  notify_watcher();
}

bool Modem::has_next() const {
  return !paused_ && (queue_head_ < queue_.size() || bulk_left_ > 0);
}

host::Nanos Modem::next_start() const {
  // Meaningful only when has_next() holds. A character starts at the later of its ready time and
  // the end of the one before it.
  host::Nanos ready = queue_head_ < queue_.size() ? queue_[queue_head_].ready : bulk_ready_;
  return ready > wire_free_at_ ? ready : wire_free_at_;
}

void Modem::fill_wire(host::Nanos now) {
  // A UART that has not taken what arrived holds the rest back on this side.
  while (has_next() && wire_count_ < kWireSlots) {
    // Starts are computed, not taken from `now`, so a late call catches up with the right times.
    // Two bytes queued at 0 on an idle 1200 baud 8N1 line (10 bits, about 8.33 ms each) start at 0
    // and 8.33 ms.
    host::Nanos start = next_start();
    if (start > now) return;
    uint8_t byte;
    if (queue_head_ < queue_.size()) {
      const Queued& q = queue_[queue_head_++];
      byte = q.byte;
      record_.note(start, line::LineEvent::kRxd, byte, q.flags);
    } else {
      byte = bulk_byte(bulk_index_++);
      --bulk_left_;
      ++bulk_sent_;
      record_.note(start, line::LineEvent::kRxd, byte, line::LineEvent::kFiller);
    }
    wire_free_at_ = start + char_time_;
    wire_[(wire_first_ + wire_count_++) % kWireSlots] = OnWire{byte, wire_free_at_};
  }
}

bool Modem::receive(host::Nanos now, ReceivedCharacter& out) {
  fill_wire(now);
  // A character can be taken only once its last bit is in, and each call hands over one at most.
  if (wire_count_ == 0 || wire_[wire_first_].end > now) return false;
  uint8_t byte = wire_[wire_first_].byte;
  wire_first_ = (wire_first_ + 1) % kWireSlots;
  --wire_count_;
  // The frames are compared when the character is taken, so a changed UART setting also affects
  // characters already on the wire.
  if (same_frame(frame_, uart_frame_)) {
    out = ReceivedCharacter{byte, false};
  } else {
    out = ReceivedCharacter{sampled_byte(byte, frame_, uart_frame_), true};
  }
  return true;
}

host::Nanos Modem::next_arrival() const {
  if (wire_count_ > 0) return wire_[wire_first_].end;
  if (!has_next() || wire_count_ == kWireSlots) return host::kNever;
  // Being const, this can't fill the wire, so it works out when the next character would end if it
  // were put there.
  return next_start() + char_time_;
}

void Modem::settings_changed(uint16_t divisor, uint8_t lcr, host::Nanos now) {
  const line::LineFrame frame{divisor, lcr};
  if (frame.divisor == uart_frame_.divisor && frame.lcr == uart_frame_.lcr) return;
  uart_frame_ = frame;
  record_.note_frame(now, divisor, lcr);
}

void Modem::control_changed(uint8_t mcr, host::Nanos now) {
  fill_wire(now);
  bool dtr = (mcr & uart::MCR_DTR) != 0;
  bool rts = (mcr & uart::MCR_RTS) != 0;
  // Taken before dtr_ is overwritten: only the fall from high to low counts, and rewriting MCR
  // with DTR still low does nothing.
  bool dtr_dropped = dtr_ && !dtr;
  if (dtr != dtr_) {
    dtr_ = dtr;
    record_.note(now, line::LineEvent::kDtr, dtr);
  }
  if (rts != rts_) {
    rts_ = rts;
    record_.note(now, line::LineEvent::kRts, rts);
  }
  if (!dtr_dropped) return;
  if (dtr_mode_ == DtrMode::kHangUp) {
    hang_up(now);
  } else if (dtr_mode_ == DtrMode::kCommandMode) {
    // Hook and carrier stay as they are; only the reading of data as commands resumes.
    on_line_ = false;
  }
}

uint8_t Modem::status_inputs(host::Nanos) {
  return static_cast<uint8_t>(line_input::kCts | line_input::kDsr |
                              (carrier_ ? line_input::kDcd : 0));
}

void Modem::character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) {
  fill_wire(now);
  line::LineFrame from{divisor, lcr};
  // The record has each byte from the time it started on the wire.
  const host::Nanos time = character_time(from);
  // `now` is the end of the character, so its start lies one character time earlier, held at 0
  // near the clock's beginning.
  const host::Nanos started = now > time ? now - time : 0;
  if (!same_frame(from, frame_)) {
    record_.note(started, line::LineEvent::kTxd, sampled_byte(byte, from, frame_),
                 line::LineEvent::kFramingError);
    return;
  }
  record_.note(started, line::LineEvent::kTxd, byte);
  if (flow_control_ && byte == kXoff) {
    // fill_wire has already run, so wire_free_at_ is the end of the last character started before
    // the XOFF. A repeated XOFF adds no second pause.
    if (!paused_) pauses_.push_back(FlowPause{now, wire_free_at_, host::kNever});
    paused_ = true;
    return;
  }
  if (flow_control_ && byte == kXon) {
    if (paused_) {
      paused_ = false;
      pauses_.back().xon_at = now;
      // Without this, bytes that became ready during the pause would be given start times inside
      // it. pauses_ can't be empty here, since paused_ is set only after an entry is added.
      if (wire_free_at_ < now) wire_free_at_ = now;
    }
    return;
  }
  if (on_line_) return;  // data in a call is the far end's business
  command_byte(byte, now);
}

}  // namespace zed::sim
