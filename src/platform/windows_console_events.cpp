#include "platform/windows_console_events.h"

#include <windows.h>

#include <atomic>

namespace tridicka {
namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::atomic<int> g_event{0};  // a ConsoleEvent
std::atomic<bool> g_seen{false};
std::atomic<int> g_cancelling{0};  // handlers still cancelling the run's calls
HANDLE g_run_thread = nullptr;
int g_takers = 0;

// The status of a process that a second interrupt ends, as after one.
constexpr UINT kExitAtOnce = 255;

// How long a handler waits before it cancels again a call the run may just
// have started when the event came.
constexpr DWORD kCancelAgainMs = 1;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const ConsoleEvent taken = HandleConsoleEvent(event);
  if (taken == ConsoleEvent::kEndNow) TerminateProcess(GetCurrentProcess(), kExitAtOnce);
  // Windows ends the process as soon as the handler of a close returns: it
  // waits instead, and the run's own end (ExitProcess) ends it.
  if (taken == ConsoleEvent::kClose) Sleep(INFINITE);
  return taken == ConsoleEvent::kNone ? FALSE : TRUE;
}

}  // namespace

void TakeOverConsoleEvents() {
  if (g_takers++ > 0) return;
  g_event.store(0);
  g_seen.store(false);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_run_thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void GiveBackConsoleEvents() {
  if (--g_takers > 0) return;
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (g_run_thread != nullptr) CloseHandle(g_run_thread);
  g_run_thread = nullptr;
}

ConsoleEvent SeeConsoleEvent() {
  const int event = g_event.load(std::memory_order_acquire);
  if (event == 0) return ConsoleEvent::kNone;
  if (!g_seen.exchange(true)) {
    while (g_cancelling.load() != 0) SwitchToThread();
  }
  return static_cast<ConsoleEvent>(event);
}

ConsoleEvent HandleConsoleEvent(std::uint32_t event) {
  ConsoleEvent taken = ConsoleEvent::kNone;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      taken = ConsoleEvent::kInterrupt;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      taken = ConsoleEvent::kClose;
      break;
    default:
      return ConsoleEvent::kNone;
  }
  if (taken == ConsoleEvent::kInterrupt && g_event.load() != 0) return ConsoleEvent::kEndNow;
  g_cancelling.fetch_add(1);
  int found = g_event.load();
  while (found < static_cast<int>(taken) && !g_event.compare_exchange_weak(found, static_cast<int>(taken))) {
  }
  // Cancelled at least once, so a second event also frees a run blocked in
  // its last write (a console pipe that nobody reads).
  for (;;) {
    CancelSynchronousIo(g_run_thread);
    if (g_seen.load()) break;
    Sleep(kCancelAgainMs);
  }
  g_cancelling.fetch_sub(1);
  return taken;
}

std::uint32_t ExitStatusAfter(ConsoleEvent event, int code) {
  return event == ConsoleEvent::kClose ? STATUS_CONTROL_C_EXIT : static_cast<std::uint32_t>(code);
}

}  // namespace tridicka
