// The modem on the far side of a COM port under Wine: a pseudo-terminal whose slave the port
// is linked to, in raw mode at the settings a test gives it (so that what a run leaves can be
// compared), and a thread on the master that reads what comes and answers each command line
// with OK or ERROR, says nothing, floods the line without pause, or hangs up (the master
// closed, as a port that goes away mid-run).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zed::wine {

enum class Answer { kOk, kError, kSilent, kFlood, kHangUp };

// When the modem that hangs up does, after the line was made, unless hang_up_when says.
constexpr int kHangUpMs = 600;

class PtyModem {
 public:
  PtyModem(Answer answer, const termios& found) : answer_(answer) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave_path_ = ptsname(master_);
    // Held open for the case's length, so the master never reads the end of the line between
    // runs, and so the test can read the settings a run leaves.
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    tcsetattr(slave_, TCSANOW, &found);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { serve(); });
  }
  ~PtyModem() {
    stop_ = true;
    thread_.join();
    close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtyModem(const PtyModem&) = delete;
  PtyModem& operator=(const PtyModem&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // Bytes from the modem now, as one that answers late: they wait in the port until read.
  void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // Runs `action` once, on the modem's own thread, when `when` first says yes (asked every
  // 5 ms).
  void once(std::function<bool()> when, std::function<void()> action) {
    std::lock_guard<std::mutex> held(lock_);
    once_when_ = std::move(when);
    once_action_ = std::move(action);
  }
  // The modem that hangs up does so once `when` first says yes (asked every 5 ms).
  void hang_up_when(std::function<bool()> when) {
    std::lock_guard<std::mutex> held(lock_);
    hang_up_when_ = std::move(when);
  }
  std::string received() {
    std::lock_guard<std::mutex> held(lock_);
    return received_;
  }
  termios settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

 private:
  void serve() {
    int hang_up_in = kHangUpMs / 5;
    while (!stop_) {
      run_once();
      if (answer_ == Answer::kHangUp && master_ >= 0 && hang_up_due(hang_up_in)) {
        close(master_);
        master_ = -1;
      }
      if (master_ < 0) {
        usleep(5000);
        continue;
      }
      if (answer_ == Answer::kFlood) {
        static const char kNoise[] = "RING\r\nNO CARRIER\r\n";
        (void)!write(master_, kNoise, sizeof kNoise - 1);
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      {
        std::lock_guard<std::mutex> held(lock_);
        received_.append(buffer, static_cast<size_t>(n));
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\r') continue;
        const char* reply = answer_ == Answer::kOk      ? "\r\nOK\r\n"
                            : answer_ == Answer::kError ? "\r\nERROR\r\n"
                                                        : "";
        (void)!write(master_, reply, std::char_traits<char>::length(reply));
      }
    }
  }

  void run_once() {
    std::function<bool()> when;
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> held(lock_);
      when = once_when_;
      action = once_action_;
    }
    if (!when || !when()) return;
    action();
    std::lock_guard<std::mutex> held(lock_);
    once_when_ = nullptr;
  }

  bool hang_up_due(int& countdown) {
    std::function<bool()> when;
    {
      std::lock_guard<std::mutex> held(lock_);
      when = hang_up_when_;
    }
    return when ? when() : --countdown <= 0;
  }

  Answer answer_;
  std::function<bool()> hang_up_when_;
  std::function<bool()> once_when_;
  std::function<void()> once_action_;
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::mutex lock_;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zed::wine
