#include "platform/posix/sim_home.h"

#include <cstdio>
#include <optional>

#include "platform/host/line_diagram.h"
#include "platform/host/line_record.h"
#include "platform/host/line_vcd.h"
#include "platform/host/trace.h"
#include "platform/sim/pc.h"
#include "platform/sim/timeline_record.h"
#include "serial/port.h"

namespace zed::posix {

namespace {

class SimHome final : public HostMachine {
 public:
  SimHome(const HostOptions& options, host::Clock& clock)
      : pc_(clock, options.carrier ? sim::Scenario::kCarrier : sim::Scenario::kIdle) {
    if (options.trace) {
      log_.emplace(clock);
      tracing_.emplace(pc_, *log_);
      for (const sim::ComPort& port : sim::kComPortTable) tracing_->name_uart(port.base);
    }
  }

  host::Machine& machine() override {
    return tracing_ ? static_cast<host::Machine&>(*tracing_) : pc_;
  }

  void after_run() override {
    if (log_) log_->flush();
    // The driver keeps the base address of the port the program opened; no open, no report.
    uint16_t base = port_state.base_port;
    if (base == 0) return;
    int com = sim::SimulatedPc::com_at(base);
    if (com == 0) {
      std::fprintf(stderr, "simulated PC: no UART at port %03X; the empty bus reads FF\n", base);
      return;
    }
    pc_.write_report(stderr, com);
    for (const std::string& line : host::line_diagram(record(), host::charset_of_locale())) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

  void write_vcd(std::FILE* out) const override {
    host::write_line_vcd(out, record(), host::VcdTimes::kSimulated);
  }

 private:
  // What crossed the line of the port the program opened (none: an empty record).
  host::LineRecord record() const {
    host::LineRecord line;
    const int com = sim::SimulatedPc::com_at(port_state.base_port);
    if (com != 0) sim::record_timeline(pc_.modem(com), line);
    return line;
  }

  sim::SimulatedPc pc_;
  std::optional<host::TraceLog> log_;
  std::optional<host::TracingMachine> tracing_;
};

}  // namespace

std::unique_ptr<HostMachine> make_sim_home(const HostOptions& options, host::Clock& clock) {
  return std::make_unique<SimHome>(options, clock);
}

}  // namespace zed::posix
