// The console's control events on Windows: Ctrl-C and Ctrl-Break, and the
// closing of the console, logoff and shutdown. Windows calls the handler on a
// thread of its own, so what it tells the run goes through lock-free atomics.
#pragma once

#include <cstdint>

namespace tridicka {

/// What the console has asked of the run; a close outranks an interrupt.
enum class ConsoleEvent : std::uint8_t {
  kNone,
  kInterrupt,
  kClose,
  // A Ctrl-C or Ctrl-Break after an event: the process ends at once with 255,
  // as a run stalled in a call that no cancel frees would never end.
  kEndNow,
};

/// Takes the events over for the calling thread's run, with none come yet.
/// Nested takers share one handler; the last GiveBack removes it.
void TakeOverConsoleEvents();
void GiveBackConsoleEvents();

/// For the run's own thread: the strongest event come so far. Once it sees
/// one, the handler stops cancelling the run's host calls, and this returns
/// only when it has, so the run's last writes are not cut.
ConsoleEvent SeeConsoleEvent();

/// What the handler does with `event` (a CTRL_*_EVENT), short of waiting for
/// the end of a run that a close ends: records it, and cancels the run's
/// host call in progress (a read that blocks would never see it) until the
/// run has seen it. kNone for an event it leaves to the next handler;
/// kEndNow, at once, for a second interrupt, which the handler answers by
/// ending the process.
ConsoleEvent HandleConsoleEvent(std::uint32_t event);

/// The process's exit status for a run ended with `code` after `event`: the
/// code, or after a close, logoff or shutdown the status of a process that
/// Windows ends for one (STATUS_CONTROL_C_EXIT), as it would be without the handler.
std::uint32_t ExitStatusAfter(ConsoleEvent event, int code);

}  // namespace tridicka
