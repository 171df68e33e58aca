// The simulated PC's system board: an ISA I/O bus with cards on it, the master 8259 at
// 0x20/0x21, the 256-entry interrupt vector table, and the processor's interrupt flag.
//
// Every port access takes one ISA cycle of the clock. Before each access (and in service()
// and interrupts_on()) the board brings its cards up to the clock, passes their request lines
// to the 8259 and, with interrupts on and no handler running, delivers what the 8259 has: the
// routine on the vector runs to its end, and its own port accesses deliver nothing. A vector
// that still holds the board's default handler counts as an unexpected interrupt, which the
// default handler ends with a non-specific EOI.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/host/clock.h"
#include "platform/host/driver_ports.h"
#include "platform/host/machine.h"
#include "platform/sim/bus_device.h"
#include "platform/sim/pic8259.h"
#include "platform/sim/poll_loop.h"

namespace zed::sim {

class Board : public host::Machine, private Bus {
 public:
  // One 8-bit I/O cycle on the ISA bus.
  static constexpr host::Nanos kAccessTime = 1000;
  static constexpr uint16_t kPicBase = 0x20;
  static constexpr int kVectors = 256;
  static constexpr int kMaxCards = 8;

  explicit Board(host::Clock& clock);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Puts a card on the bus (at most kMaxCards). The board does not own it; it must outlive the
  // board's use.
  void plug(BusDevice& device);

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  FarAddress get_vector(uint8_t number) override;
  void set_vector(uint8_t number, FarAddress handler) override;
  void interrupts_off() override;
  void interrupts_on() override;
  host::Nanos next_event() const override;
  void service() override;
  int wake_fds(int* fds, int max) const override;

  // On a virtual clock: once the main line goes round a poll loop (poll_loop.h), time moves on
  // by whole passes up to the next event, instead of one bus cycle per read. What the program
  // and the line see, and when, stays the same; only the count of reads in between shrinks.
  // Off by default (--trace counts those reads; a real clock cannot jump).
  void skip_idle_polls(bool on) { skip_polls_ = on; }

  // Runs the machine, main line idle, until the clock reads `until`: every event on the way
  // is served at its own time. On a virtual clock this takes no real time.
  void run_until(host::Nanos until);

  // The address a fresh vector holds: the board's default handler for that number.
  static FarAddress default_vector(uint8_t number);
  size_t unexpected_interrupts() const { return unexpected_; }
  uint8_t last_unexpected_vector() const { return last_unexpected_vector_; }
  uint64_t interrupts_delivered() const { return delivered_; }
  bool interrupt_flag() const { return interrupt_flag_; }
  bool in_handler() const { return in_handler_; }
  // The ports the main line has read or written: which UART the program's driver took.
  const host::DriverPorts& main_line_ports() const { return main_line_ports_; }

  Pic8259& pic() { return pic_; }
  const Pic8259& pic() const { return pic_; }
  host::Clock& clock() { return clock_; }

 private:
  struct Slot {
    BusDevice* device;
    host::Nanos due;  // the card's next event when last asked
    bool asserting;
    int irq;  // the card's line, asked once: a card stays wired where it was plugged
  };

  void device_changed() override { stale_ = true; }
  // One bus cycle: time passes, cards catch up, an interrupt may come in.
  void begin_access();
  void catch_up(bool everything);
  void refresh(Slot& slot);
  void look_at(Slot& slot);
  host::Nanos earliest_due() const;
  void update_lines();
  void deliver();
  Slot* decoder(uint16_t port);
  // A main-line read: the poll loop it may close, and the time skipped over.
  void polled(uint16_t port, uint8_t value);

  host::Clock& clock_;
  Pic8259 pic_;
  // A plain array: every access walks it, and it must stay cheap in a debug build too.
  Slot slots_[kMaxCards];
  int cards_ = 0;
  FarAddress vectors_[kVectors];
  host::Nanos next_due_ = host::kNever;
  uint8_t levels_ = 0;  // the request lines as last passed to the 8259
  bool stale_ = false;
  bool interrupt_flag_ = true;
  bool in_handler_ = false;
  size_t unexpected_ = 0;
  uint8_t last_unexpected_vector_ = 0;
  uint64_t delivered_ = 0;
  bool skip_polls_ = false;
  PollLoop loop_;
  host::DriverPorts main_line_ports_;
};

}  // namespace zed::sim
