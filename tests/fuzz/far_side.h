// The far side of the opened UART in a fuzz run: the simulated modem, with a line in front of
// it that can hold CTS low and slip garbled characters in between the modem's, and a card on
// the board that plays the scenario's events at their times (so the board knows when the next
// one is due and never skips past it).
#pragma once

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/ascii.h"
#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart_line.h"
#include "scenario.h"
#include "scenario_card.h"

namespace zed::fuzz {

class FuzzLine final : public sim::UartLine {
 public:
  explicit FuzzLine(sim::Modem& modem) : modem_(modem) {}

  void set_cts(bool up) {
    cts_ = up;
    notify_watcher();
  }
  void inject_noise(uint8_t byte, host::Nanos now) {
    noise_.push_back(Noise{byte, now + kNoiseTime});
    notify_watcher();
  }
  // Every character the UART sent, in order.
  const std::string& sent() const { return sent_; }
  // Characters sent from this index on came after the carrier test.
  size_t sent_count() const { return sent_.size(); }

  void settings_changed(uint16_t divisor, uint8_t lcr, host::Nanos now) override {
    modem_.settings_changed(divisor, lcr, now);
  }
  void control_changed(uint8_t mcr, host::Nanos now) override { modem_.control_changed(mcr, now); }
  uint8_t status_inputs(host::Nanos now) override {
    uint8_t in = modem_.status_inputs(now);
    return cts_ ? in : static_cast<uint8_t>(in & ~sim::line_input::kCts);
  }
  void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) override {
    sent_.push_back(static_cast<char>(byte));
    modem_.character_sent(byte, divisor, lcr, now);
  }
  bool receive(host::Nanos now, sim::ReceivedCharacter& out) override {
    host::Nanos modem_next = modem_.next_arrival();
    if (!noise_.empty() && noise_.front().at <= now && noise_.front().at <= modem_next) {
      out = sim::ReceivedCharacter{noise_.front().byte, true};
      noise_.pop_front();
      return true;
    }
    return modem_.receive(now, out);
  }
  host::Nanos next_arrival() const override {
    host::Nanos m = modem_.next_arrival();
    return noise_.empty() || m < noise_.front().at ? m : noise_.front().at;
  }

 private:
  static constexpr host::Nanos kNoiseTime = 1000000;
  struct Noise {
    uint8_t byte;
    host::Nanos at;
  };
  sim::Modem& modem_;
  bool cts_ = true;
  std::deque<Noise> noise_;
  std::string sent_;
};

// Plays the scenario's events on the modem and its line.
class ModemScenarioCard final : public ScenarioCard {
 public:
  ModemScenarioCard(const std::vector<ScenarioEvent>& events, sim::Modem* modem, FuzzLine* line)
      : ScenarioCard(events), modem_(modem), line_(line) {}

  // Carrier changes as played, for the checks.
  bool cts_up() const { return cts_up_; }

 private:
  void play(const ScenarioEvent& e) override {
    if (!modem_) return;
    switch (e.kind) {
      case ScenarioEvent::kCarrierUp:
        modem_->set_carrier(true, e.at);
        break;
      case ScenarioEvent::kCarrierDown:
        modem_->set_carrier(false, e.at);
        break;
      case ScenarioEvent::kByte:
        modem_->send(std::string(1, static_cast<char>(e.arg)), e.at);
        break;
      case ScenarioEvent::kNoise:
        line_->inject_noise(e.arg, e.at);
        break;
      case ScenarioEvent::kXoff:
        modem_->send(std::string(1, static_cast<char>(host::ascii::kXoff)), e.at);
        break;
      case ScenarioEvent::kXon:
        modem_->send(std::string(1, static_cast<char>(host::ascii::kXon)), e.at);
        break;
      case ScenarioEvent::kCtsFlip:
        cts_up_ = !cts_up_;
        line_->set_cts(cts_up_);
        break;
      case ScenarioEvent::kFlood:
        modem_->start_bulk(16u * e.arg, e.at);
        break;
      default:
        break;  // keys go to the keyboard before the run; faults are the device line's
    }
  }

  sim::Modem* modem_;
  FuzzLine* line_;
  bool cts_up_ = true;
};

}  // namespace zed::fuzz
