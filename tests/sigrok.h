// sigrok-cli, the logic analyser's command line, as a test reads a waveform file back with it:
// the UART decoder's bytes and the edges of one wire. Without sigrok-cli the tests that need
// it skip with one line, except under CI (CI=true), where they fail.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"

namespace zed::test {

inline bool sigrok_present() {
  return std::system("sigrok-cli --version >/dev/null 2>&1") == 0;
}

#define ZED_NEED_SIGROK()                                                  \
  do {                                                                     \
    if (!::zed::test::sigrok_present()) {                                  \
      const char* ci = std::getenv("CI");                                  \
      if (ci && std::strcmp(ci, "true") == 0) {                            \
        FAIL() << "sigrok-cli is missing (scripts/deps installs it)";      \
      }                                                                    \
      GTEST_SKIP() << "sigrok-cli not installed: waveform decode skipped"; \
    }                                                                      \
  } while (0)

inline std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The record as a VCD file of its own, removed when the object goes.
class VcdFile {
 public:
  VcdFile(const line::LineRecord& record, line::VcdTimes times) {
    char name[] = "/tmp/zed_vcd_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    std::FILE* out = fdopen(fd, "w");
    line::write_line_vcd(out, record, times);
    std::fclose(out);
  }
  ~VcdFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What sigrok reads back from a waveform file in one pass: the UART decoder's bytes on TXD and
// on RXD (8N1 at `baud`), and where DTR changes, in samples (microseconds) from the start.
struct ReadBack {
  std::string txd;
  std::string rxd;
  std::vector<uint64_t> dtr;
};

inline ReadBack read_back(const std::string& path, int baud) {
  const std::string uart = " -P uart:baudrate=" + std::to_string(baud);
  const std::string out = command_output(
      "sigrok-cli -i '" + path + "' -I vcd" + uart + ":rx=TXD" + uart +
      ":rx=RXD -P timing:data=DTR -A uart=rx-data,timing=time --protocol-decoder-samplenum 2>&1");
  ReadBack back;
  size_t from = 0;
  while (from < out.size()) {
    size_t end = out.find('\n', from);
    if (end == std::string::npos) end = out.size();
    // "1981675-1988341 uart-1: 41"; the timing decoder gives each span between two edges.
    const std::string line = out.substr(from, end - from);
    from = end + 1;
    char* rest = nullptr;
    const uint64_t first = std::strtoull(line.c_str(), &rest, 10);
    if (!rest || *rest != '-') continue;
    const uint64_t last = std::strtoull(rest + 1, &rest, 10);
    const std::string what(rest);
    const size_t colon = what.find(": ");
    if (colon == std::string::npos) continue;
    const char value = static_cast<char>(std::strtoul(what.c_str() + colon + 2, nullptr, 16));
    if (what.rfind(" uart-1:", 0) == 0) back.txd.push_back(value);
    if (what.rfind(" uart-2:", 0) == 0) back.rxd.push_back(value);
    if (what.rfind(" timing-1:", 0) == 0) {
      if (back.dtr.empty()) back.dtr.push_back(first);
      back.dtr.push_back(last);
    }
  }
  return back;
}

}  // namespace zed::test
