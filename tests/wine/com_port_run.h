// One run of zed.exe --device COM5 under Wine with the tests' modem on the line: the port is
// a fresh pseudo-terminal found at 9600 baud 7E1, its modem lines those of the preloaded
// library (modem_lines.cpp) in the state the case gives, and what the run did comes back: its
// status and streams, the bytes the modem got, every DTR and RTS change with its time from the
// run's start, and the port's settings once the run is over.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_modem.h"
#include "wine_prefix.h"

namespace zed::wine {

constexpr int kPort = 5;

struct LineChange {
  double at;  // seconds after the run was started
  std::string line;
  int level;
};

struct ComPortRun {
  RunResult result;
  std::string received;
  std::vector<LineChange> changes;
  termios found{};
  termios after{};
};

inline termios found_settings() {
  termios t{};
  cfmakeraw(&t);
  // A pseudo-terminal keeps 8 bits without parity whatever it is told; the stop bits and the
  // hardware handshake stay as set.
  t.c_cflag |= CSTOPB | CRTSCTS | CREAD | CLOCAL;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  return t;
}

// The frame the port's settings give, as the DCB restores it: "9600 7E1".
inline std::string frame_of(const termios& t) {
  const speed_t speed = cfgetospeed(&t);
  const int rate = speed == B9600 ? 9600 : speed == B1200 ? 1200 : -1;
  const int bits = (t.c_cflag & CSIZE) == CS7 ? 7 : (t.c_cflag & CSIZE) == CS8 ? 8 : 0;
  const char parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
  char text[32];
  std::snprintf(text, sizeof text, "%d %d%c%d%s", rate, bits, parity, (t.c_cflag & CSTOPB) ? 2 : 1,
                (t.c_cflag & CRTSCTS) ? " rtscts" : "");
  return text;
}

inline double monotonic_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline std::string case_file(const std::string& what) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return std::string(ZED_WINE_DIR) + "/" + name + "." + what;
}

// What a ComPortRun needs: the modem's answer and the state of its lines.
struct ComPortSpec {
  std::vector<std::string> args;
  Answer answer = Answer::kOk;
  std::string lines = "DTR RTS CTS DSR";  // inputs, and DTR and RTS as found
  bool modem_lines = true;                // false: the pty as it is, without modem lines
};

class ComPortSession {
 public:
  explicit ComPortSession(const ComPortSpec& spec)
      : spec_(spec), modem_(spec.answer, found_settings()) {
    state_ = case_file("state");
    log_ = case_file("log");
    std::ofstream(state_) << spec.lines << "\n";
    std::remove(log_.c_str());
    WinePrefix::get().link_port(kPort, modem_.slave_path());
  }
  ~ComPortSession() { WinePrefix::get().unlink_port(kPort); }

  RunSpec run_spec(std::vector<std::string> args) const {
    RunSpec run;
    run.args = std::move(args);
    run.environment = {std::string("LD_PRELOAD=") + ZED_MODEM_LINES_LIBRARY,
                       "ZED_MODEM_TTY=" + modem_.slave_path(), "ZED_MODEM_STATE=" + state_,
                       "ZED_MODEM_LOG=" + log_};
    if (!spec_.modem_lines) run.environment.clear();
    return run;
  }

  ComPortRun run() {
    ComPortRun done;
    done.found = modem_.settings();
    began_ = monotonic_seconds();
    done.result = WinePrefix::get().run(run_spec(spec_.args));
    collect(done);
    return done;
  }

  void collect(ComPortRun& done) {
    done.received = modem_.received();
    done.after = modem_.settings();
    std::ifstream log(log_);
    long long ns = 0;
    std::string line;
    int level = 0;
    while (log >> ns >> line >> level) {
      done.changes.push_back(LineChange{static_cast<double>(ns) / 1e9 - began_, line, level});
    }
  }

  void mark_start() { began_ = monotonic_seconds(); }
  // Whether `seconds` have passed since the run first dropped DTR (the pulse).
  std::function<bool()> after_dtr_drop(double seconds) const {
    return [log = log_, seconds] {
      std::ifstream in(log);
      long long ns = 0;
      std::string line;
      int level = 0;
      while (in >> ns >> line >> level) {
        if (line == "DTR" && level == 0)
          return monotonic_seconds() >= static_cast<double>(ns) / 1e9 + seconds;
      }
      return false;
    };
  }
  // The modem that hangs up does so `seconds` after the run first drops DTR.
  void hang_up_after_dtr_drop(double seconds) { modem_.hang_up_when(after_dtr_drop(seconds)); }
  // The modem's lines become `lines` (as ComPortSpec::lines) `seconds` after the run first
  // drops DTR: a call that comes in, say.
  void change_lines_after_dtr_drop(double seconds, const std::string& lines) {
    modem_.once(after_dtr_drop(seconds), [state = state_, lines] {
      const std::string next = state + ".next";
      std::ofstream(next) << lines << "\n";
      std::rename(next.c_str(), state.c_str());
    });
  }
  PtyModem& modem() { return modem_; }

 private:
  ComPortSpec spec_;
  PtyModem modem_;
  std::string state_;
  std::string log_;
  double began_ = 0;
};

// The fixture of every Wine run: skipped without Wine (a failure in CI).
class WineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& reason = WinePrefix::get().reason();
    if (reason.empty()) return;
    if (wine_missing_fails()) FAIL() << reason << ", and CI needs these runs";
    GTEST_SKIP() << reason;
  }
};

// The changes of one line, in order.
inline std::vector<LineChange> changes_of(const ComPortRun& run, const std::string& line) {
  std::vector<LineChange> out;
  for (const LineChange& change : run.changes) {
    if (change.line == line) out.push_back(change);
  }
  return out;
}

}  // namespace zed::wine
