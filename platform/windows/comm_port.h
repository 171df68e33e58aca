// A COM port on the Win32 communications API, opened for one run as the device line's far side
// (line_control.h): held alone (a named mutex per port, Global\zed-COM5, taken before the open,
// and share mode 0), its DCB and timeouts as found kept and put back when it is let go, with
// DTR and RTS as the run left them rather than as the found DCB's control fields would set
// them. DTR and RTS through EscapeCommFunction, the inputs through GetCommModemStatus, bytes
// through ReadFile and WriteFile with time-outs that never hold the driver's waits.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/device/device_line.h"
#include "platform/device/line_control.h"
#include "platform/windows/port_name.h"

namespace zed::windows {

class CommPort final : public device::LineControl {
 public:
  // nullptr with `error` set to one line naming the port and the cause: busy (another zed
  // holds its mutex, or another program has it open), no such port, or not a serial port
  // (GetFileType is no FILE_TYPE_CHAR, or GetCommState fails); nothing is written then. What
  // was waiting to be read is dropped (a late answer to an earlier run): the run's record
  // starts with the run.
  static std::unique_ptr<CommPort> open(const ComPortName& port, std::string& error);
  // Puts the port back and lets it go (put_back).
  ~CommPort() override;
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  // The UART's registers for the port as found: its rate and frame, DTR and RTS as its DCB's
  // control fields hold them.
  device::FoundRegisters found_registers() const;
  // The bytes waiting at the open (ClearCommError's cbInQue), dropped then (PurgeComm).
  uint64_t discarded_at_open() const { return discarded_at_open_; }
  // The found DCB and time-outs back, DTR and RTS as they stand, the handle closed and the
  // mutex released. Once; safe from another thread (a console close event's).
  void put_back();

  int set_frame(const device::Frame& frame) override;
  int restore_frame() override;
  int get_modem_lines(int& lines) override;
  int raise_modem_lines(int lines) override;
  int lower_modem_lines(int lines) override;
  int write_byte(uint8_t byte) override;
  int read_byte(uint8_t& byte) override;
  int output_queue(int& bytes) override;
  int drain(host::Nanos limit) override;
  // No descriptor to wait on: a token that has the console's waits look at the port often.
  int fd() const override { return kPolledLine; }

  static constexpr int kPolledLine = 0;

 private:
  CommPort(HANDLE mutex, HANDLE handle, const DCB& found, const COMMTIMEOUTS& timeouts);
  // `dcb`'s rate and frame, raw, with DTR and RTS held where they stand now.
  int apply(DCB dcb);
  int set_modem_lines(int lines, bool high);

  HANDLE mutex_;
  HANDLE handle_;
  DCB found_;
  COMMTIMEOUTS found_timeouts_;
  bool dtr_;
  bool rts_;
  uint64_t discarded_at_open_ = 0;
  std::mutex put_back_lock_;
  bool put_back_ = false;
};

}  // namespace zed::windows
