// A serial device of the operating system, opened for one run: never the controlling
// terminal, no wait for a carrier, held exclusively (TIOCEXCL, flock and the lock file), in raw
// mode with HUPCL clear so that closing it never drops DTR. Its settings and modem lines as
// found right after the open are kept, and put back however the program ends (an ending
// signal's way out included); while it is held, stop signals are ignored.
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/line_control.h"
#include "platform/host/posix/way_out.h"
#include "platform/posix/holder_scan.h"
#include "platform/posix/tty_kind.h"

namespace zed::posix {

// What a test may put in the open's way: the system's records in trees of its own, and a step
// between taking the lock and opening the device (where a link may change under zed).
struct TtyOpenHooks {
  SystemRecords records;
  std::function<void()> before_open;
  ScanHooks scan;  // the look through /proc/*/fd for who holds the device
};

class TtyDevice final : public device::LineControl {
 public:
  // Opens `path`; on failure returns nullptr with `error` set to one line that names the device
  // and the cause. `lock_directory` is where the lock file goes (tests use a folder of their
  // own). Only a terminal device is locked and opened; the device opened must be the one the
  // lock was taken for. A dead run's exclusive flag is taken over where nobody else has the
  // device open.
  static std::unique_ptr<TtyDevice> open(const std::string& path, const std::string& lock_directory,
                                         std::string& error,
                                         const TtyOpenHooks& hooks = TtyOpenHooks());
  // Settings back as found (HUPCL stays clear), the locks released, the device closed. The
  // modem lines stay where the run left them; restore_modem_lines puts them back first.
  ~TtyDevice() override;
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  const std::string& path() const { return path_; }
  // What the open could not do as it should, each for one line of its own: the lock directory
  // cannot be written (the device is held without a lock file), or sysfs is not mounted.
  const std::vector<std::string>& warnings() const { return warnings_; }
  // The settings and modem lines as the open found them.
  const termios& found_settings() const { return found_; }
  bool has_modem_lines() const { return has_modem_lines_; }
  // Bytes that were waiting to be read when the device was opened, dropped then (TIOCINQ).
  uint64_t discarded_at_open() const { return discarded_at_open_; }
  int found_modem_lines() const { return found_lines_; }
  // DTR and RTS back as found (a run that ended before the program's own close).
  void restore_modem_lines();
  // Every setting back as found, HUPCL excepted (it stays clear).
  int restore_settings();

  int set_frame(const device::Frame& frame) override;
  int restore_frame() override;
  int get_modem_lines(int& lines) override;
  int raise_modem_lines(int lines) override;
  int lower_modem_lines(int lines) override;
  int write_byte(uint8_t byte) override;
  int read_byte(uint8_t& byte) override;
  int output_queue(int& bytes) override;
  int drain(host::Nanos limit) override;
  int fd() const override { return fd_; }

 private:
  TtyDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_;
  termios found_{};
  bool has_modem_lines_ = false;
  int found_lines_ = 0;
  uint64_t discarded_at_open_ = 0;
  std::string lock_path_;  // empty: no lock file of ours
  std::vector<std::string> warnings_;
  host::posix::StopsHeldOff stops_;
};

// The frame termios holds now, for tests and the trace; baud 0 when the rate has no number.
device::Frame frame_of(const termios& settings);

}  // namespace zed::posix
