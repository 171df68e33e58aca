/*
 * Windows runs the console handler on a thread of its own, so events reach the main line only as
 * atomic counters and a flag, which take_key() and end_asked() poll. In the other direction,
 * run_over() signals an event object that a closing handler waits on, and hold() and release()
 * tell it which port is open.
 */
#include "platform/windows/console_events.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/windows/comm_port.h"

namespace zed::windows {

namespace {
// How long an event waits for the main line; Windows ends the program 5 s after a close.
constexpr DWORD kGraceMs = 3000;
constexpr int kClosedStatus = 1;
constexpr uint8_t kCtrlC = 3;

std::atomic<bool> g_end_asked{false};
std::atomic<int> g_keys{0};        // Ctrl-C events not yet taken
std::atomic<int> g_break_keys{0};  // Ctrl-Break events not yet taken
HANDLE g_run_over = nullptr;
std::mutex g_port_lock;
CommPort* g_port = nullptr;

BOOL WINAPI on_console_event(DWORD type) {
  return ConsoleEvents::handle(type);
}
}  // namespace

int ConsoleEvents::handle(unsigned long type) {
  switch (type) {
    case CTRL_C_EVENT:
      ++g_keys;
      return TRUE;
    case CTRL_BREAK_EVENT:
      ++g_break_keys;
      return TRUE;
    default:
      break;
  }
  // CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT.
  g_end_asked = true;
  // Any result but a signalled event, a time-out or a failed wait, leads to putting the port back
  // here.
  if (WaitForSingleObject(g_run_over, kGraceMs) != WAIT_OBJECT_0) {
    // release() takes the same lock, so a port being let go waits there until put_back() has
    // returned.
    std::lock_guard<std::mutex> held(g_port_lock);
    if (g_port) g_port->put_back();
  }
  ExitProcess(kClosedStatus);
}

ConsoleEvents::ConsoleEvents() {
  // Manual reset: once set it stays set, so a close that comes after run_over() does not wait.
  g_run_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

ConsoleEvents::~ConsoleEvents() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
}

bool ConsoleEvents::end_asked() {
  return g_end_asked;
}

bool ConsoleEvents::take_key(host::Key& key) {
  // Break keys go ahead of Ctrl-C keys, whatever order they came in. A failed exchange, from a new
  // event or spuriously, reads the count again.
  for (int n = g_break_keys; n > 0; n = g_break_keys) {
    if (g_break_keys.compare_exchange_weak(n, n - 1)) {
      key = host::Key{{0, 0}, 2};
      return true;
    }
  }
  for (int n = g_keys; n > 0; n = g_keys) {
    if (g_keys.compare_exchange_weak(n, n - 1)) {
      key = host::Key{{kCtrlC, 0}, 1};
      return true;
    }
  }
  return false;
}

void ConsoleEvents::run_over() {
  if (g_run_over) SetEvent(g_run_over);
}

void ConsoleEvents::hold(CommPort* port) {
  std::lock_guard<std::mutex> held(g_port_lock);
  g_port = port;
}

void ConsoleEvents::release(CommPort* port) {
  std::lock_guard<std::mutex> held(g_port_lock);
  // A port that is no longer the held one must not clear its successor.
  if (g_port == port) g_port = nullptr;
}

}  // namespace zed::windows
