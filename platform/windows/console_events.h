// The console's control events for zed.exe. Ctrl-C and Ctrl-Break never stop the program:
// either one that comes as an event is kept as a key (3, or 0 and 0 for Ctrl-Break) for the
// key prompt. A console close, log-off or shutdown asks the run to end as a failed one
// (status 1) with everything put back: the event's thread waits for the main line to say so,
// and should that not come in time it puts the held port back itself before the program ends.
#pragma once

#include "platform/host/keyboard.h"

namespace zed::windows {

class CommPort;

class ConsoleEvents {
 public:
  ConsoleEvents();
  ~ConsoleEvents();
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  // A close, log-off or shutdown has come.
  static bool end_asked();
  // A Ctrl-C or Ctrl-Break that came as an event, taken once.
  static bool take_key(host::Key& key);
  // The main line has put back everything the run changed: an event waiting for that may end
  // the program now.
  static void run_over();

  // The port an event puts back when the main line does not in time; the port says so itself
  // while it is open.
  static void hold(CommPort* port);
  static void release(CommPort* port);

  // What the console's handler does with an event of `type` (CTRL_C_EVENT, ...): TRUE when
  // handled; a close, log-off or shutdown never comes back (the program ends). Tests play
  // events through it that only Windows can send.
  static int handle(unsigned long type);
};

}  // namespace zed::windows
