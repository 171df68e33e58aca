#include "platform/program/line_pictures.h"

#include "platform/host/charset.h"
#include "platform/line/line_diagram.h"
#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"

namespace zed::program {

namespace {
constexpr int kFailedRun = 1;
}  // namespace

void write_line_diagram(std::FILE* out, const Home* home, host::Charset charset) {
  const line::LineRecord* record = home ? home->line_record() : nullptr;
  if (!record) return;
  for (const std::string& line : line::line_diagram(*record, charset)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
}

int finish_line_vcd(host::ReplacementFile& vcd, const Home* home, const HostOptions& options,
                    int run_code, int status, const std::string& program) {
  if (run_code == kFailedRun) {
    vcd.discard();
    return status;
  }
  // No port opened: nothing crossed a line.
  const line::LineRecord none;
  const line::LineRecord* record = home ? home->line_record() : nullptr;
  const line::VcdTimes times = home                     ? home->line_times()
                               : options.device.empty() ? line::VcdTimes::kSimulated
                                                        : line::VcdTimes::kDevice;
  line::write_line_vcd(vcd.stream(), record ? *record : none, times);
  std::string error;
  if (vcd.commit(error)) return status;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
  return kFailedRun;
}

}  // namespace zed::program
