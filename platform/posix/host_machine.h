// What stands behind portio.h for one run of the zed program, chosen from the host options.
#pragma once

#include <memory>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/line_record.h"
#include "platform/host/line_vcd.h"
#include "platform/host/machine.h"
#include "platform/posix/options.h"

namespace zed::posix {

class HostMachine {
 public:
  virtual ~HostMachine() = default;
  virtual host::Machine& machine() = 0;
  // After the run, with the terminal put back: a report on standard error, for instance.
  virtual void after_run() {}
  // What crossed the line in the run, once the run is over; null when no port was opened.
  // The timing diagram and the --vcd file draw it.
  virtual const host::LineRecord* line_record() const { return nullptr; }
  virtual host::VcdTimes line_times() const { return host::VcdTimes::kSimulated; }
};

// The machine for these options on `clock`. Returns nullptr for an empty bus (every port reads
// 0xFF); nullptr with `error` set when the options name a machine that cannot be made (the
// program then ends with that message before drawing anything).
std::unique_ptr<HostMachine> make_host_machine(const HostOptions& options, host::Clock& clock,
                                               std::string& error);

}  // namespace zed::posix
