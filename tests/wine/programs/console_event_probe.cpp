// console_event_probe.exe DELAY_MS TYPE [ZED ARGUMENTS...]: zed.exe, with one console event
// played DELAY_MS after the start through the program's own handler, from a thread of its
// own as Windows sends them: TYPE close, logoff, shutdown, break or ctrl-c. Wine's console
// sends no close event, so this is how the Wine runs show what one does.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/host/windows/wide_text.h"
#include "platform/windows/console_events.h"
#include "platform/windows/program.h"

namespace {
struct Event {
  const char* name;
  DWORD type;
};
const Event kEvents[] = {{"close", CTRL_CLOSE_EVENT},
                         {"logoff", CTRL_LOGOFF_EVENT},
                         {"shutdown", CTRL_SHUTDOWN_EVENT},
                         {"break", CTRL_BREAK_EVENT},
                         {"ctrl-c", CTRL_C_EVENT}};

DWORD g_delay = 0;
DWORD g_type = 0;

DWORD WINAPI play(void*) {
  Sleep(g_delay);
  zed::windows::ConsoleEvents::handle(g_type);
  return 0;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 125;
  g_delay = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  const std::string type = zed::host::windows::narrow(argv[2]);
  bool known = false;
  for (const Event& event : kEvents) {
    if (type == event.name) {
      g_type = event.type;
      known = true;
    }
  }
  if (!known) return 125;
  CloseHandle(CreateThread(nullptr, 0, play, nullptr, 0, nullptr));
  // The event's two words stand where zed.exe's name would.
  return zed::windows::run_zed_program(argc - 2, argv + 2);
}
