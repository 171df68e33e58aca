// What a whole-program fuzz input holds: the command tail up to the first line end, then a
// scenario for the far side of the line, read from the bytes after it:
//
//   flags byte    bit 0 carrier up at the start, bit 1 the modem ignores XON/XOFF,
//                 bits 2-3 the modem's profile, bit 4 --check, bit 5 --keep-dtr
//   then events   4 bytes each: kind, delay since the previous event (2 bytes, in 50 us
//                 steps, so 0 to 3.3 s), argument
//
// A seed is readable text: "COM2\n" runs COM2 on an idle line with nothing else happening.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"

namespace zed::fuzz {

struct ScenarioEvent {
  enum Kind : uint8_t {
    kCarrierUp,
    kCarrierDown,
    kByte,     // the far side sends the argument
    kNoise,    // a garbled character (framing error) arrives
    kXoff,     // the far side sends XOFF
    kXon,      // and XON
    kCtsFlip,  // CTS changes
    kFlood,    // the far side sends 16 x argument bytes back to back
    kKey,      // a key is pressed
    kFault,    // (device line) the argument picks a fault that starts now
    kKinds
  };
  host::Nanos at;
  Kind kind;
  uint8_t arg;
};

struct Scenario {
  std::string tail;
  bool carrier = false;
  bool modem_flow_control = true;
  uint8_t profile = 0;
  bool check = false;
  bool keep_dtr = false;
  std::vector<ScenarioEvent> events;  // in time order
};

constexpr size_t kMaxEvents = 64;
constexpr host::Nanos kEventStep = 50000;
// Every run is over by then (three pauses and the command); later events would only keep a
// help prompt waiting for its key.
constexpr host::Nanos kScenarioEnd = 5 * host::kSecond;

inline Scenario read_scenario(const uint8_t* data, size_t size) {
  Scenario s;
  size_t i = 0;
  while (i < size && data[i] != '\n') s.tail.push_back(static_cast<char>(data[i++]));
  if (i < size) ++i;
  if (i < size) {
    s.carrier = data[i] & 1;
    s.modem_flow_control = !(data[i] & 2);
    s.profile = (data[i] >> 2) & 3;
    s.check = data[i] & 0x10;
    s.keep_dtr = data[i] & 0x20;
    ++i;
  }
  host::Nanos at = 0;
  while (i + 4 <= size && s.events.size() < kMaxEvents) {
    auto kind = static_cast<ScenarioEvent::Kind>(data[i] % ScenarioEvent::kKinds);
    at += kEventStep * static_cast<host::Nanos>(data[i + 1] << 8 | data[i + 2]);
    if (at > kScenarioEnd) break;
    s.events.push_back(ScenarioEvent{at, kind, data[i + 3]});
    i += 4;
  }
  return s;
}

// The scenario's keys on the run's keyboard.
inline void press_keys(const std::vector<ScenarioEvent>& events, host::ScriptedKeyboard& keys) {
  for (const ScenarioEvent& e : events) {
    if (e.kind == ScenarioEvent::kKey) keys.press(e.at, e.arg);
  }
}

}  // namespace zed::fuzz
