// A test double of the device's line control, on a test's clock: it records what the device
// was told, with the time, and fails where a case asks it to. Whole runs put it behind a
// DeviceHome and run the program on virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/device/device_line.h"
#include "platform/device/line_control.h"
#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/program/device_home.h"
#include "screen_text.h"

namespace zed::test {

using host::kNever;
using host::kSecond;
using host::Nanos;
namespace modem_line = device::modem_line;

class FakeLineControl final : public device::LineControl {
 public:
  explicit FakeLineControl(const host::Clock& clock) : clock_(&clock) {}

  struct Event {
    Nanos at;
    std::string what;  // "frame 1200 baud 8N1", "frame as found", "DTR low", "byte 41"
  };

  // What TIOCMGET reports (inputs and outputs); modem_lines_error instead, when set.
  int lines = modem_line::kDtr | modem_line::kRts | modem_line::kCts | modem_line::kDsr;
  int modem_lines_error = 0;         // ENOTTY: a device without modem-control lines
  Nanos set_lines_fail_at = kNever;  // from then on raising or dropping a line gives EIO
  int frame_error = 0;
  int write_error = 0;
  Nanos writes_refused_at = kNever;  // from then on write_byte gives EAGAIN: the queue is full
  Nanos read_fails_at = kNever;      // from then on read_byte gives read_error
  int read_error = EIO;
  bool output_stalls = false;       // bytes written never leave; drain gives ETIMEDOUT
  Nanos output_stalls_at = kNever;  // bytes written from then on never leave
  std::deque<uint8_t> incoming;
  bool floods = false;  // a far side that never stops sending: every read gets a byte
  uint64_t reads = 0;   // bytes the line has taken

  std::vector<Event> events;
  std::string written;
  int stuck = 0;  // bytes written after output_stalls_at

  // The time of the first event that reads `what`, kNever when there is none.
  Nanos time_of(const std::string& what) const {
    for (const Event& e : events) {
      if (e.what == what) return e.at;
    }
    return kNever;
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const Event& e : events) n += e.what == what;
    return n;
  }

  int set_frame(const device::Frame& frame) override {
    if (frame_error) return frame_error;
    record("frame " + device::frame_text(frame));
    return 0;
  }
  int restore_frame() override {
    record("frame as found");
    return 0;
  }
  int get_modem_lines(int& out) override {
    if (modem_lines_error) return modem_lines_error;
    out = lines;
    return 0;
  }
  int raise_modem_lines(int bits) override {
    if (clock_->now() >= set_lines_fail_at) return EIO;
    lines |= bits;
    note_lines(bits, "high");
    return 0;
  }
  int lower_modem_lines(int bits) override {
    if (clock_->now() >= set_lines_fail_at) return EIO;
    lines &= ~bits;
    note_lines(bits, "low");
    return 0;
  }
  int write_byte(uint8_t byte) override {
    if (write_error) return write_error;
    if (clock_->now() >= writes_refused_at) return EAGAIN;
    written.push_back(static_cast<char>(byte));
    if (clock_->now() >= output_stalls_at) ++stuck;
    char text[16];
    std::snprintf(text, sizeof text, "byte %02X", byte);
    record(text);
    return 0;
  }
  int read_byte(uint8_t& byte) override {
    if (clock_->now() >= read_fails_at) return read_error;
    if (floods) {
      byte = static_cast<uint8_t>('0' + reads++ % 10);
      return 0;
    }
    if (incoming.empty()) return EAGAIN;
    ++reads;
    byte = incoming.front();
    incoming.pop_front();
    return 0;
  }
  int output_queue(int& bytes) override {
    bytes = output_stalls ? static_cast<int>(written.size()) : stuck;
    return 0;
  }
  int drain(Nanos) override {
    return (output_stalls && !written.empty()) || stuck > 0 ? ETIMEDOUT : 0;
  }
  int fd() const override { return -1; }

 private:
  void record(const std::string& what) { events.push_back(Event{clock_->now(), what}); }
  void note_lines(int bits, const char* level) {
    if (bits & modem_line::kDtr) record(std::string("DTR ") + level);
    if (bits & modem_line::kRts) record(std::string("RTS ") + level);
  }

  const host::Clock* clock_;
};

// The device as found: 9600 baud 8N1, DTR and RTS up.
constexpr device::FoundRegisters kFound9600{12, 0x03, 0x03};
constexpr const char* kDeviceName = "/dev/ttyFAKE";

// Whole runs of the program on a DeviceHome over the double, on virtual time.
class DeviceRun : public ::testing::Test {
 protected:
  DeviceRun() : keys_(clock_), console_(clock_, keys_, output_), device_(clock_) {}

  int run(const std::string& command_tail, device::FoundRegisters found = kFound9600) {
    home_ = std::make_unique<program::DeviceHome>(device_, kDeviceName, found, command_tail, clock_,
                                                  trace_);
    host::install_machine(&home_->machine());
    int code = host::run_program(console_, command_tail);
    host::install_machine(nullptr);
    home_->after_run();
    return code;
  }

  // Whether any row of the screen holds `text`.
  bool screen_shows(const std::string& text) const {
    return zed::testing_screen::shows(console_.screen(), text);
  }

  host::VirtualClock clock_;
  host::ScriptedKeyboard keys_;
  host::NullRenderer output_;
  host::HostConsole console_;
  FakeLineControl device_;
  host::TraceLog* trace_ = nullptr;
  std::unique_ptr<program::DeviceHome> home_;
};

constexpr const char* kOffhookSent = "Offhook command sent.";
constexpr const char* kOnhookSent = "Onhook command sent.";
constexpr const char* kCarrierMessage = "Carrier detected -- no command sent!";

}  // namespace zed::test
