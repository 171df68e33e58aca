// The console a run of the program talks to in a test, on virtual time.
#pragma once

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"

namespace zed::testing_console {

// A virtual clock (every wait of the run jumps it), keys pressed at set times
// (`keys.press(at, key)`), a renderer that draws nothing and the console over them, whose
// screen model the test reads. A member, a local or a base of a fixture.
struct VirtualConsole {
  host::VirtualClock clock;
  host::ScriptedKeyboard keys{clock};
  host::NullRenderer output;
  host::HostConsole console{clock, keys, output};
};

}  // namespace zed::testing_console
