#include "platform/host/keyboard.h"

namespace zed::host {

void ScriptedKeyboard::press(Nanos at, uint8_t code) {
  add(Timed{at, Key{{code, 0}, 1}});
}

void ScriptedKeyboard::press_extended(Nanos at, uint8_t scan_code) {
  add(Timed{at, Key{{0, scan_code}, 2}});
}

void ScriptedKeyboard::type(Nanos at, const std::string& bytes) {
  for (char c : bytes) press(at, static_cast<uint8_t>(c));
}

void ScriptedKeyboard::add(Timed timed) {
  // Keys stay in time order; keys given for the same time keep the order they were given in.
  auto it = script_.end();
  while (it != script_.begin() && (it - 1)->at > timed.at) --it;
  script_.insert(it, timed);
}

bool ScriptedKeyboard::pending() {
  return !script_.empty() && script_.front().at <= clock_.now();
}

Key ScriptedKeyboard::take() {
  Key key = script_.front().key;
  script_.pop_front();
  return key;
}

Nanos ScriptedKeyboard::next_arrival() const {
  return script_.empty() ? kNever : script_.front().at;
}

}  // namespace zed::host
