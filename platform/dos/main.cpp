// ZED.COM: the console set up, then the hook utility's one run.
#include "app/hook.h"
#include "platform/dos/console_state.h"

extern "C" [[noreturn, gnu::used]] void zed_dos_start() {
  zed::dos::console_start();
  zed::zed_main();
}
