// What an 8250's pins are wired to: the far end of its serial line. The UART keeps the register
// file and the character timing; the line is either a simulated modem (platform/sim) or a real
// serial device (platform/device).
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"

namespace zed::sim {

// Modem status inputs, as the upper half of the MSR shows them.
namespace line_input {
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kRi = 0x40;
constexpr uint8_t kDcd = 0x80;
}  // namespace line_input

struct ReceivedCharacter {
  uint8_t byte;
  bool framing_error;  // sent at another rate or frame than the UART's
};

// The UART a line is wired to, as the line sees it.
class LineWatcher {
 public:
  // Something outside the UART's own calls changed the line (a character queued to send, a
  // status input moved): the UART looks at it again.
  virtual void line_changed() = 0;

 protected:
  ~LineWatcher() = default;
};

class UartLine {
 public:
  virtual ~UartLine() = default;

  // The divisor latch or the LCR was written; the line now runs at these settings.
  virtual void settings_changed(uint16_t /*divisor*/, uint8_t /*lcr*/, host::Nanos /*now*/) {}
  // The MCR's output pins changed (DTR 0x01, RTS 0x02, OUT1 0x04, OUT2 0x08, LOOP 0x10).
  virtual void control_changed(uint8_t /*mcr*/, host::Nanos /*now*/) {}
  // CTS, DSR, RI and DCD as they stand now (line_input bits).
  virtual uint8_t status_inputs(host::Nanos now) = 0;

  // A whole character has left the transmitter at `now`, at these settings.
  virtual void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) = 0;
  // False while a real device still holds output in its queue (TEMT waits for it).
  virtual bool output_drained(host::Nanos /*now*/) { return true; }

  // The next character that has arrived by `now`, one per call; false when none has.
  virtual bool receive(host::Nanos now, ReceivedCharacter& out) = 0;
  // When the next character will have arrived, kNever when none is on its way.
  virtual host::Nanos next_arrival() const { return host::kNever; }
  virtual int wake_fds(int* /*fds*/, int /*max*/) const { return 0; }

  // The UART calls this when it takes the line.
  void attach(LineWatcher* watcher) { watcher_ = watcher; }

 protected:
  void notify_watcher() {
    if (watcher_) watcher_->line_changed();
  }

 private:
  LineWatcher* watcher_ = nullptr;
};

}  // namespace zed::sim
