// The few things ZED asks of an operating-system serial device, as one small interface: the
// character frame, the modem-control lines, bytes out and in, the output queue. Two implement
// it: the POSIX tty (posix/tty_device.h, over termios and the modem-control ioctls) and the
// Windows COM port (windows/comm_port.h, over the communications API); tests put a double in
// its place.
#pragma once

#include <stdint.h>

#include "platform/host/clock.h"

namespace zed::device {

// One character frame as termios takes it.
struct Frame {
  uint32_t baud;
  uint8_t data_bits;  // 5..8
  char parity;        // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space
  uint8_t stop_bits;  // 1 or 2

  bool operator==(const Frame&) const = default;
};

// Modem-control lines, as the TIOCM_* bits of <sys/ioctl.h> give them.
namespace modem_line {
constexpr int kDtr = 0x002;  // TIOCM_DTR
constexpr int kRts = 0x004;  // TIOCM_RTS
constexpr int kCts = 0x020;  // TIOCM_CTS
constexpr int kDcd = 0x040;  // TIOCM_CAR
constexpr int kRi = 0x080;   // TIOCM_RNG
constexpr int kDsr = 0x100;  // TIOCM_DSR
}  // namespace modem_line

// Every operation returns 0 or an errno value.
class LineControl {
 public:
  virtual ~LineControl() = default;

  // EINVAL: the device does not take this frame (its rate, most often).
  virtual int set_frame(const Frame& frame) = 0;
  // The rate and frame back as the open found them; the device stays in raw mode.
  virtual int restore_frame() = 0;

  // ENOTTY or EINVAL: the device has no modem-control lines (a pseudo-terminal).
  virtual int get_modem_lines(int& lines) = 0;
  virtual int raise_modem_lines(int lines) = 0;  // TIOCMBIS
  virtual int lower_modem_lines(int lines) = 0;  // TIOCMBIC

  // EAGAIN: the output queue is full; try again later.
  virtual int write_byte(uint8_t byte) = 0;
  // EAGAIN: nothing has arrived. EIO or EPIPE: the device went away or hung up.
  virtual int read_byte(uint8_t& byte) = 0;
  // Bytes written but not yet sent on the line (TIOCOUTQ).
  virtual int output_queue(int& bytes) = 0;
  // Waits until the output queue is empty, at most `limit` of real time; ETIMEDOUT after that.
  virtual int drain(host::Nanos limit) = 0;

  // The descriptor whose readiness means a byte has arrived, -1 for none.
  virtual int fd() const = 0;
};

}  // namespace zed::device
