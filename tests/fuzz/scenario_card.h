// A card on the simulated bus that plays a scenario's events at their times. It decodes no
// port; the board asks it when its next event is due, as it asks every card.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/host/clock.h"
#include "platform/sim/bus_device.h"
#include "scenario.h"

namespace zed::fuzz {

class ScenarioCard : public sim::BusDevice {
 public:
  explicit ScenarioCard(const std::vector<ScenarioEvent>& events) : events_(events) {}

  bool decodes(uint16_t) const override { return false; }
  uint8_t read(uint16_t) override { return 0xFF; }
  void write(uint16_t, uint8_t) override {}
  host::Nanos next_event() const override {
    return next_ < events_.size() ? events_[next_].at : host::kNever;
  }
  void advance(host::Nanos now) override {
    while (next_ < events_.size() && events_[next_].at <= now) play(events_[next_++]);
  }

 protected:
  // One event, at its time, on whatever the far side is.
  virtual void play(const ScenarioEvent& e) = 0;

 private:
  const std::vector<ScenarioEvent>& events_;
  size_t next_ = 0;
};

}  // namespace zed::fuzz
