#include "platform/program/sim_home.h"

#include <cstdio>
#include <optional>

#include "platform/host/trace.h"
#include "platform/line/line_account.h"
#include "platform/program/device_home.h"
#include "platform/sim/pc.h"

namespace zed::program {

namespace {

sim::ModemProfile profile_of(const HostOptions& options) {
  sim::ModemProfile profile = sim::ModemProfile::kHayes;
  if (!options.modem.empty()) sim::modem_profile_named(options.modem, profile);
  return profile;
}

class SimHome final : public Home {
 public:
  SimHome(const HostOptions& options, host::Clock& clock)
      : clock_(clock),
        pc_(clock, options.carrier ? sim::Scenario::kCarrier : sim::Scenario::kIdle,
            profile_of(options)),
        wants_on_hook_(asks_for_on_hook(options.command_tail)) {
    uint16_t base = 0;
    if (!port_named_by(options.command_tail, base, irq_)) irq_ = 0;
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
    // The port the program opened, from the ports its driver touched.
    com_ = sim::SimulatedPc::com_at(pc_.main_line_ports().base());
    if (com_ != 0) pc_.modem(com_).record().stop(clock_.now());
  }

  void write_account(std::FILE* out, const HostOptions&, int run_code) const override {
    // No open, no account.
    const uint16_t base = pc_.main_line_ports().base();
    if (base == 0) return;
    if (com_ == 0) {
      // The placement rule keeps the driver off the UARTs' registers: this is the empty bus,
      // whose LCR reads FF whatever the driver wrote.
      std::fprintf(out, "simulated PC: no UART at port %03X; the empty bus reads FF\n  %s\n", base,
                   line::kNoUartVerdict);
      return;
    }
    pc_.write_report(out, com_, run_code != 0, irq_, marks_.key_ended_at, marks_.key_ended_pauses);
  }

  bool port_taken() const override { return pc_.main_line_ports().base() != 0; }

  LineResult result() const override {
    if (com_ == 0) return LineResult::kNothingSent;  // the empty bus reads DCD up
    const sim::Modem& modem = pc_.modem(com_);
    if (!line::command_sent(modem.record())) return LineResult::kNothingSent;
    const bool answered = line::answer_in(modem.record()).kind == line::ModemAnswer::kOk;
    return answered && modem.off_hook() != wants_on_hook_ ? LineResult::kAnswered
                                                          : LineResult::kNotAnswered;
  }

  const line::LineRecord* line_record() const override {
    return com_ != 0 ? &pc_.modem(com_).record() : nullptr;
  }

 private:
  host::Clock& clock_;
  sim::SimulatedPc pc_;
  std::optional<host::TraceLog> log_;
  std::optional<host::TracingMachine> tracing_;
  bool wants_on_hook_;
  int irq_ = 0;  // the line the program listens on, as its arguments name it
  int com_ = 0;
};

}  // namespace

std::unique_ptr<Home> make_sim_home(const HostOptions& options, host::Clock& clock) {
  return std::make_unique<SimHome>(options, clock);
}

}  // namespace zed::program
