#include "platform/sim/board.h"

namespace zed::sim {

namespace {
// The default handlers sit in the BIOS ROM segment, one byte apart, so each vector's own
// default address tells which vector it came from.
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kDefaultHandlers = 0xFE00;
constexpr uint8_t kEmptyBus = 0xFF;
// A loop that waits moves on three PC ticks at a time at most: a longer step between two of its
// reads is what the wait watch takes for a frozen machine (host::kFrozenGap).
constexpr host::Nanos kLongestSkip = host::ticks_to_nanos(3);

bool is_pic(uint16_t port) {
  return port == Board::kPicBase + i8259::COMMAND || port == Board::kPicBase + i8259::DATA;
}
}  // namespace

Board::Board(host::Clock& clock) : clock_(clock) {
  for (int n = 0; n < kVectors; ++n) vectors_[n] = default_vector(static_cast<uint8_t>(n));
}

FarAddress Board::default_vector(uint8_t number) {
  return FarAddress{static_cast<uint16_t>(kDefaultHandlers + number), kBiosSegment};
}

void Board::plug(BusDevice& device) {
  if (cards_ == kMaxCards) return;
  device.attach(this);
  Slot& slot = slots_[cards_++];
  slot = Slot{&device, device.next_event(), false, device.irq()};
  refresh(slot);
  update_lines();
}

Board::Slot* Board::decoder(uint16_t port) {
  for (int i = 0; i < cards_; ++i) {
    if (slots_[i].device->decodes(port)) return &slots_[i];
  }
  return nullptr;
}

void Board::refresh(Slot& slot) {
  look_at(slot);
  next_due_ = earliest_due();
}

void Board::look_at(Slot& slot) {
  slot.due = slot.device->next_event();
  slot.asserting = slot.device->irq_asserted();
}

host::Nanos Board::earliest_due() const {
  host::Nanos due = host::kNever;
  for (int i = 0; i < cards_; ++i) due = slots_[i].due < due ? slots_[i].due : due;
  return due;
}

void Board::update_lines() {
  // Cards that share a line drive it together: it is up while any of them asserts.
  uint8_t levels = 0;
  for (int i = 0; i < cards_; ++i) {
    const Slot& s = slots_[i];
    int irq = s.irq;
    if (s.asserting && irq >= 0 && irq < i8259::LINES) levels |= static_cast<uint8_t>(1u << irq);
  }
  uint8_t changed = levels ^ levels_;
  levels_ = levels;
  for (int n = 0; changed; ++n, changed >>= 1) {
    if (changed & 1) pic_.set_line(n, (levels >> n) & 1);
  }
}

void Board::catch_up(bool everything) {
  host::Nanos now = clock_.now();
  if (!everything && !stale_ && now < next_due_) return;
  stale_ = false;
  loop_.forget();
  for (int i = 0; i < cards_; ++i) slots_[i].device->advance(now);
  for (int i = 0; i < cards_; ++i) look_at(slots_[i]);
  next_due_ = earliest_due();
  update_lines();
}

void Board::deliver() {
  if (!interrupt_flag_ || in_handler_) return;
  for (int irq = pic_.pending(); irq >= 0; irq = pic_.pending()) {
    uint8_t vector = pic_.acknowledge(irq);
    ++delivered_;
    loop_.forget();
    InterruptRoutine routine = host::routine_at(vectors_[vector]);
    in_handler_ = true;
    if (routine) {
      routine();
    } else {
      ++unexpected_;
      last_unexpected_vector_ = vector;
      pic_.write(i8259::COMMAND, i8259::EOI);
    }
    in_handler_ = false;
  }
}

void Board::begin_access() {
  clock_.spend(kAccessTime);
  catch_up(false);
  deliver();
}

uint8_t Board::in(uint16_t port) {
  if (!in_handler_) main_line_ports_.touched(port);
  begin_access();
  uint8_t value = kEmptyBus;
  if (is_pic(port)) {
    value = pic_.read(static_cast<uint16_t>(port - kPicBase));
  } else if (Slot* slot = decoder(port)) {
    value = slot->device->read(port);
    refresh(*slot);
    update_lines();
  }
  if (skip_polls_ && !in_handler_) polled(port, value);
  return value;
}

void Board::polled(uint16_t port, uint8_t value) {
  const int reads = loop_.read(port, value);
  if (reads == 0) return;
  loop_.forget();
  // Something about to happen (a card's change not yet seen, an interrupt the next STI
  // delivers) ends the loop on its own next pass.
  if (stale_ || pic_.pending() >= 0) return;
  const host::Nanos now = clock_.now();
  const host::Nanos until = next_due_ < now + kLongestSkip ? next_due_ : now + kLongestSkip;
  const host::Nanos pass = static_cast<host::Nanos>(reads) * kAccessTime;
  // Every read of the passes skipped comes before the event: the next pass is the first that
  // may see it, at the very time it would have without the skip.
  if (until > now) clock_.spend((until - now - 1) / pass * pass);
}

void Board::out(uint16_t port, uint8_t value) {
  if (!in_handler_) {
    loop_.forget();
    main_line_ports_.touched(port);
  }
  begin_access();
  if (is_pic(port)) {
    pic_.write(static_cast<uint16_t>(port - kPicBase), value);
    return;
  }
  Slot* slot = decoder(port);
  if (!slot) return;
  slot->device->write(port, value);
  refresh(*slot);
  update_lines();
}

FarAddress Board::get_vector(uint8_t number) {
  return vectors_[number];
}

void Board::set_vector(uint8_t number, FarAddress handler) {
  vectors_[number] = handler;
}

void Board::interrupts_off() {
  interrupt_flag_ = false;
}

void Board::interrupts_on() {
  interrupt_flag_ = true;
  catch_up(false);
  deliver();
}

host::Nanos Board::next_event() const {
  host::Nanos due = host::kNever;
  for (int i = 0; i < cards_; ++i) {
    host::Nanos d = slots_[i].device->next_event();
    due = d < due ? d : due;
  }
  return due;
}

void Board::service() {
  catch_up(true);
  deliver();
}

int Board::wake_fds(int* fds, int max) const {
  int n = 0;
  for (int i = 0; i < cards_; ++i) n += slots_[i].device->wake_fds(fds + n, max - n);
  return n;
}

void Board::run_until(host::Nanos until) {
  for (;;) {
    service();
    host::Nanos due = next_event();
    // An event already due after service() would be a card that never catches up.
    if (due > until || due <= clock_.now()) break;
    clock_.idle_until(due, nullptr, 0);
  }
  clock_.idle_until(until, nullptr, 0);
  service();
}

}  // namespace zed::sim
