#include "platform/host/session.h"

#include <csetjmp>

#include "app/hook.h"
#include "platform/host/machine.h"
#include "platform/host/wait_watch.h"
#include "serial/port.h"

namespace zed::host {

namespace {
// The utility's variables as a freshly loaded program finds them.
void reset_program_state() {
  hook_state_reset();
  port_state_reset();
}
}  // namespace

int run_program(HostConsole& console, const std::string& command_line,
                const std::function<void()>& program_ended) {
  console.tail() = command_line;
  console.begin_run();
  reset_program_state();
  set_current_console(&console);
  // Every run starts in light grey on black, whatever the screen shows.
  console.model().set_colours(7, 0);
  console.model().set_listener(&console.output());
  console.output().begin(console.screen());
  // The driver's waits have no time-out; the watch ends one that nothing will ever end.
  Machine* machine = installed_machine();
  WaitWatch watch(machine, console.clock());
  watch.on_expiry([&console] { console.finish(kWaitExitStatus); });
  install_machine(&watch);
  // terminate comes back here. Nothing between this frame and terminate has a destructor to
  // run: the core has none, and the console operations hold no such objects while they end
  // the run.
  if (setjmp(console.exit_point()) == 0) zed_main();
  install_machine(machine);
  if (program_ended) program_ended();
  console.set_stopped_wait(watch.verdict());
  console.output().end(console.screen());
  console.output().flush();
  console.model().set_listener(nullptr);
  set_current_console(nullptr);
  return console.exit_code();
}

}  // namespace zed::host
