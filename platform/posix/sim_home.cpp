/*
 * Runs the program against a simulated PC and accounts for the run afterwards. machine() hands out
 * the bare PC, or the tracing wrapper around it when options.trace is set. after_run() finds the
 * UART at the base address the program opened, turns that modem's timeline into the line record
 * and writes the report to standard error. Until it has done so, line_record() gives nullptr.
 */
#include "platform/posix/sim_home.h"

#include <cstdio>
#include <optional>

#include "platform/host/line_record.h"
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
    sim::record_timeline(pc_.modem(com), record_);
    has_record_ = true;
    pc_.write_report(stderr, com);
  }

  const host::LineRecord* line_record() const override { return has_record_ ? &record_ : nullptr; }

 private:
  sim::SimulatedPc pc_;
  // What crossed the line of the port the program opened.
  host::LineRecord record_;
  bool has_record_ = false;
  std::optional<host::TraceLog> log_;
  // Built over pc_ and *log_ and so declared after both: members are destroyed in reverse order,
  // which takes this one down first.
  std::optional<host::TracingMachine> tracing_;
};

}  // namespace

std::unique_ptr<HostMachine> make_sim_home(const HostOptions& options, host::Clock& clock) {
  return std::make_unique<SimHome>(options, clock);
}

}  // namespace zed::posix
