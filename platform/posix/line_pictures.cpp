/*
 * Turns the home's line record into a text diagram or a waveform file. Both accept a null machine
 * or a missing record: the diagram is then left out, while the waveform is still written, from an
 * empty record.
 */
#include "platform/posix/line_pictures.h"

#include "platform/host/charset.h"
#include "platform/line/line_diagram.h"
#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"

namespace zed::posix {

namespace {
constexpr int kFailedRun = 1;
}  // namespace

void write_line_diagram(std::FILE* out, const HostMachine* machine) {
  const host::LineRecord* record = machine ? machine->line_record() : nullptr;
  if (!record) return;
  for (const std::string& line : host::line_diagram(*record, host::locale_charset())) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
}

int finish_line_vcd(host::ReplacementFile& vcd, const HostMachine* machine,
                    const HostOptions& options, int run_code, int status,
                    const std::string& program) {
  // The run's own code decides, not `status`: with --check a run that ended with 0 may have status
  // 3 or 4, and its file is still written.
  if (run_code == kFailedRun) {
    vcd.discard();
    return status;
  }
  // No port opened: nothing crossed a line.
  const host::LineRecord none;
  const host::LineRecord* record = machine ? machine->line_record() : nullptr;
  const host::VcdTimes times = machine                  ? machine->line_times()
                               : options.device.empty() ? host::VcdTimes::kSimulated
                                                        : host::VcdTimes::kDevice;
  host::write_line_vcd(vcd.stream(), record ? *record : none, times);
  std::string error;
  if (vcd.commit(error)) return status;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
  // A file that could not be put in place overrides even a good status.
  return kFailedRun;
}

}  // namespace zed::posix
