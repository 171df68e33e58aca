// The far side of a UART that is a real serial device: the UART keeps its register file and
// character timing, and this line turns what the registers say into the device's settings,
// modem lines and bytes. Whatever the device does not take is a failure, kept as one line of
// text; from then on the line does nothing more and the home ends the run. Everything that
// crosses the line goes into its record: the frame and DTR and RTS as they change (from their
// state as found, at time 0), the modem's CTS, DSR, RI and DCD as the program reads them, each
// byte written and read with the time it started on the wire.
#pragma once

#include <stdint.h>

#include <deque>
#include <optional>
#include <string>

#include "platform/device/line_control.h"
#include "platform/host/trace.h"
#include "platform/line/line_record.h"
#include "platform/sim/uart_line.h"

namespace zed::device {

// The frame that a divisor and a line-control value give (rate 115200 / divisor). False when
// the rate is none that a serial device takes (7200 baud, a divisor of 0).
bool frame_for_registers(uint16_t divisor, uint8_t lcr, Frame& frame);
// The divisor and line-control value of a frame; false when the rate has no divisor.
bool registers_for_frame(const Frame& frame, uint16_t& divisor, uint8_t& lcr);
// "1200 baud 8N1"
std::string frame_text(const Frame& frame);

// The UART's registers as they stand for a device as found: what the board writes into the
// UART before the run, so that the driver saves, and its close puts back, the device's own
// state.
struct FoundRegisters {
  uint16_t divisor;  // 0 when the rate found has none
  uint8_t lcr;
  uint8_t mcr;  // DTR and RTS
};

class DeviceLine final : public sim::UartLine {
 public:
  // `name` is the device's path, for messages; `trace` may be null.
  DeviceLine(LineControl& control, std::string name, const FoundRegisters& found,
             host::TraceLog* trace);

  // Time zero of the record: the frame, DTR and RTS as found go in at `now`.
  void start(host::Nanos now);

  bool has_modem_lines() const { return has_modem_lines_; }
  bool failed() const { return !failure_.empty(); }
  // "/dev/ttyUSB0: I/O error while sending (the device went away or hung up)"
  const std::string& failure() const { return failure_; }
  // The failure was the device going away or hanging up: what its lines are now is unknown.
  bool gone() const { return gone_; }
  const line::LineRecord& record() const { return record_; }
  line::LineRecord& record() { return record_; }
  // The device's path, as messages name it.
  const std::string& name() const { return name_; }
  // DTR and RTS (MCR bits) as the device has them now.
  uint8_t outputs() const { return mcr_; }
  // The inputs last read (line_input bits); 0xFF when never read.
  uint8_t inputs() const { return status_; }
  // Writes out the count of received bytes not traced one by one (after a run of them).
  void finish_trace();
  // Bytes taken from the device so far.
  uint64_t bytes_read() const { return bytes_read_; }

  void settings_changed(uint16_t divisor, uint8_t lcr, host::Nanos now) override;
  void control_changed(uint8_t mcr, host::Nanos now) override;
  uint8_t status_inputs(host::Nanos now) override;
  void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) override;
  bool output_drained(host::Nanos now) override;
  // Bytes come in no faster than the line's rate, as a UART receiver would take them: one is
  // read from the device only when the last has been taken, so that a far side sending
  // without pause costs no memory; the UART overruns if the driver is too slow.
  bool receive(host::Nanos now, sim::ReceivedCharacter& out) override;
  host::Nanos next_arrival() const override;
  int wake_fds(int* fds, int max) const override;

 private:
  void fail(const std::string& cause);
  void fail_errno(const char* doing, int error);
  // Waits for the bytes already written to leave the device, so that a change of speed or of
  // the modem lines never overtakes them.
  bool settle_output();
  bool flush_pending();
  void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void note_received(uint8_t byte);

  LineControl& control_;
  std::string name_;
  FoundRegisters found_;
  host::TraceLog* trace_;
  bool has_modem_lines_ = false;

  uint16_t divisor_;  // what the device runs at now, as UART registers
  uint8_t lcr_;
  uint8_t mcr_;                            // DTR and RTS as the device has them now
  uint8_t status_ = 0xFF;                  // the inputs last reported, to trace their changes
  std::deque<uint8_t> pending_;            // written while the device's queue was full
  host::Nanos held_since_ = host::kNever;  // since when output_drained saw no byte leave
  size_t held_left_ = 0;                   // bytes not gone then
  struct Arrival {
    uint8_t byte;
    host::Nanos at;
  };
  std::optional<Arrival> held_;  // read from the device, due one character time after the last
  host::Nanos last_arrival_ = 0;
  uint64_t bytes_read_ = 0;
  // Received bytes traced one by one since the last other line event, and those only counted.
  static constexpr uint32_t kTracedInARow = 16;
  uint32_t received_in_a_row_ = 0;
  uint64_t received_untraced_ = 0;
  std::string failure_;
  bool gone_ = false;
  line::LineRecord record_;
};

}  // namespace zed::device
