/*
 * Draws a run's line record as a text diagram on a stream and as a waveform in a replacement file.
 * Both functions fetch the record from the home and accept a null home or a null record. The
 * diagram is then skipped, while the waveform is still written, from an empty record.
 */
#include "platform/program/line_pictures.h"

#include <algorithm>
#include <vector>

#include "platform/program/messages.h"

#include "platform/host/charset.h"
#include "platform/line/line_diagram.h"
#include "platform/line/line_record.h"
#include "platform/line/line_vcd.h"

namespace zed::program {

namespace {
constexpr int kFailedRun = 1;

// Columns on a terminal: UTF-8's continuation bytes take none.
size_t display_width(const std::string& text) {
  size_t width = 0;
  // One box-drawing sign stored as E2 94 80 adds 1: only its first byte is not of the form
  // 10xxxxxx.
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}
}  // namespace

void write_line_diagram(std::FILE* out, const Home* home, host::Charset charset, int columns) {
  const line::LineRecord* record = home ? home->line_record() : nullptr;
  if (!record) return;
  const std::vector<std::string> lines = line::line_diagram(*record, charset);
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, display_width(line));
  // Without the first test, columns of 0 would leave out every diagram that has any width.
  if (columns > 0 && widest > static_cast<size_t>(columns)) {
    // Wrapped, it would be garbage.
    std::fprintf(out, "%s\n", diagram_left_out(widest).c_str());
  } else {
    for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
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
  // With no home the kind of times comes from the options: a --device run that ended at the help
  // screen still gets kDevice.
  const line::VcdTimes times = home                     ? home->line_times()
                               : options.device.empty() ? line::VcdTimes::kSimulated
                                                        : line::VcdTimes::kDevice;
  line::write_line_vcd(vcd.stream(), record ? *record : none, times);
  std::string error;
  // A failed commit replaces the status, even a --check answer, with 1.
  if (vcd.commit(error)) return status;
  std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
  return kFailedRun;
}

}  // namespace zed::program
