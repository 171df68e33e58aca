// A recording bus for the serial driver's tests: the machine behind portio.h, logging every
// access in order, answering reads from scripts, and raising interrupts between two chosen
// accesses (held back while the main line has interrupts off, as on a PC).
//
// Each driver test program is one file and includes this once; it also supplies the driver's
// notify_host_event, which counts its calls.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <ostream>
#include <vector>

#include "platform/host/machine.h"
#include "serial/port.h"

namespace zed::test {

inline int notify_calls = 0;

struct Access {
  enum Kind { kIn, kOut, kCli, kSti, kInterrupt, kGetVector, kSetVector };
  Kind kind;
  uint16_t port;  // the vector number for the interrupt and vector kinds
  uint16_t value;

  bool operator==(const Access& other) const {
    return kind == other.kind && port == other.port && value == other.value;
  }
};

inline Access In(uint16_t port, uint16_t value) {
  return {Access::kIn, port, value};
}
inline Access Out(uint16_t port, uint16_t value) {
  return {Access::kOut, port, value};
}
inline Access Cli() {
  return {Access::kCli, 0, 0};
}
inline Access Sti() {
  return {Access::kSti, 0, 0};
}
inline Access Interrupt(uint16_t vector) {
  return {Access::kInterrupt, vector, 0};
}
inline Access GetVector(uint16_t vector) {
  return {Access::kGetVector, vector, 0};
}
inline Access SetVector(uint16_t vector) {
  return {Access::kSetVector, vector, 0};
}

inline void PrintTo(const Access& a, std::ostream* os) {
  static const char* const kNames[] = {"in", "out", "cli", "sti", "int", "getvec", "setvec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s %X=%02X", kNames[a.kind], a.port, a.value);
  *os << text;
}

class RecordingBus final : public host::Machine {
 public:
  // What a port reads when no script is waiting for it (0xFF: nothing there).
  void set(uint16_t port, uint8_t value) { fixed_[port] = value; }
  // Values for the next reads of a port, in order, before it falls back to set().
  void script(uint16_t port, std::vector<uint8_t> values) {
    for (uint8_t v : values) scripts_[port].push_back(v);
  }
  // Raises an interrupt on `vector` right after the nth (from 1) access of this kind and port
  // (the port is ignored for cli and sti). Held back until interrupts are on again.
  void interrupt_after(Access::Kind kind, uint16_t port, int nth, uint8_t vector) {
    triggers_.push_back({kind, port, nth, vector});
  }

  const std::vector<Access>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  // The log without cli and sti.
  std::vector<Access> port_log() const {
    std::vector<Access> out;
    for (const Access& a : log_)
      if (a.kind != Access::kCli && a.kind != Access::kSti) out.push_back(a);
    return out;
  }
  std::vector<uint8_t> written(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const Access& a : log_)
      if (a.kind == Access::kOut && a.port == port) out.push_back(static_cast<uint8_t>(a.value));
    return out;
  }
  int reads(uint16_t port) const {
    int n = 0;
    for (const Access& a : log_) n += a.kind == Access::kIn && a.port == port;
    return n;
  }
  bool touched(uint16_t port) const {
    for (const Access& a : log_)
      if ((a.kind == Access::kIn || a.kind == Access::kOut) && a.port == port) return true;
    return false;
  }

  FarAddress vector(uint8_t number) const {
    auto it = vectors_.find(number);
    return it != vectors_.end() ? it->second : default_vector(number);
  }
  static FarAddress default_vector(uint8_t number) {
    return FarAddress{static_cast<uint16_t>(number * 4), 0xF000};
  }
  bool interrupts_enabled() const { return enabled_; }

  uint8_t in(uint16_t port) override {
    uint8_t value = 0xFF;
    auto script = scripts_.find(port);
    if (script != scripts_.end() && !script->second.empty()) {
      value = script->second.front();
      script->second.pop_front();
    } else if (auto it = fixed_.find(port); it != fixed_.end()) {
      value = it->second;
    }
    record(In(port, value));
    return value;
  }
  void out(uint16_t port, uint8_t value) override { record(Out(port, value)); }
  FarAddress get_vector(uint8_t number) override {
    record(GetVector(number));
    return vector(number);
  }
  void set_vector(uint8_t number, FarAddress handler) override {
    record(SetVector(number));
    vectors_[number] = handler;
  }
  void interrupts_off() override {
    enabled_ = false;
    record(Cli());
  }
  void interrupts_on() override {
    record(Sti());
    enabled_ = true;
    deliver_pending();
  }

 private:
  struct Trigger {
    Access::Kind kind;
    uint16_t port;
    int remaining;
    uint8_t vector;
  };

  void record(const Access& a) {
    log_.push_back(a);
    // A test whose script never lets a wait end would otherwise spin for ever.
    if (log_.size() > kMaxAccesses) {
      std::fprintf(stderr, "recording bus: more than %zu accesses, a wait never ended\n",
                   kMaxAccesses);
      std::abort();
    }
    for (Trigger& t : triggers_) {
      bool port_matters = a.kind == Access::kIn || a.kind == Access::kOut;
      if (t.remaining > 0 && t.kind == a.kind && (!port_matters || t.port == a.port) &&
          --t.remaining == 0)
        pending_.push_back(t.vector);
    }
    if (a.kind != Access::kSti) deliver_pending();
  }

  void deliver_pending() {
    if (!enabled_ || in_handler_) return;
    while (!pending_.empty()) {
      uint8_t number = pending_.front();
      pending_.pop_front();
      InterruptRoutine routine = host::routine_at(vector(number));
      in_handler_ = true;
      enabled_ = false;
      log_.push_back(Interrupt(number));
      if (routine) {
        routine();
      } else {
        ADD_FAILURE() << "interrupt on vector " << int(number) << " reached no handler";
      }
      enabled_ = true;
      in_handler_ = false;
    }
  }

  static constexpr size_t kMaxAccesses = 1000000;
  std::map<uint16_t, uint8_t> fixed_;
  std::map<uint16_t, std::deque<uint8_t>> scripts_;
  std::map<uint8_t, FarAddress> vectors_;
  std::vector<Trigger> triggers_;
  std::deque<uint8_t> pending_;
  std::vector<Access> log_;
  bool enabled_ = true;
  bool in_handler_ = false;
};

// COM1 as the tests open it: base 0x3F8, IRQ 4 on vector 12.
namespace com1 {
constexpr uint16_t kBase = 0x3F8;
constexpr uint16_t kRbr = kBase + 0, kThr = kBase + 0, kIer = kBase + 1, kIir = kBase + 2;
constexpr uint16_t kLcr = kBase + 3, kMcr = kBase + 4, kLsr = kBase + 5, kMsr = kBase + 6;
constexpr uint8_t kVector = 12;
}  // namespace com1

constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kThre = 0x20;
constexpr uint8_t kTemt = 0x40;
// An idle transmitter: holding and shift registers both empty.
constexpr uint8_t kIdleLsr = kThre | kTemt;
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDcd = 0x80;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

// Each test starts from a fresh driver on an empty recording bus.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_state_reset();
    host::install_machine(&bus);
    notify_calls = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(bus.interrupts_enabled()) << "an operation left interrupts off";
    host::install_machine(nullptr);
  }

  // COM1 at 1200 8N1, a transmitter that is always ready and a carrier up; the log starts
  // empty afterwards.
  void open_com1(int16_t handshake = 0) {
    bus.set(com1::kLsr, kIdleLsr);
    bus.set(com1::kMsr, kDcd | kCts);
    bus.set(com1::kMcr, 0x00);
    bus.set(kPicMask, 0xFF);
    port_open(1, 0, 8, 0, 1200, handshake);
    bus.clear_log();
  }

  // Bytes arriving one per interrupt, as the UART would raise them.
  void receive(uint8_t byte, int times = 1) {
    for (int i = 0; i < times; ++i) {
      bus.script(com1::kRbr, {byte});
      rx_interrupt();
    }
  }

  RecordingBus bus;
};

}  // namespace zed::test

// The driver's one call out to its host.
void zed::notify_host_event() {
  ++zed::test::notify_calls;
}
