#include "platform/posix_signals.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's

#include <cstring>
#include <iterator>

namespace tridicka {
namespace {

// The signals that end the run at its next check, and those that would end the
// process where a write error is what the run needs.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

struct Signals {
  volatile sig_atomic_t interrupted = 0;
  // SIGTERM or SIGHUP, once one has come.
  volatile sig_atomic_t ending = 0;
  // The dispositions found, kept while any platform lives.
  struct sigaction found[std::size(kRunSignals) + std::size(kIgnoredSignals)] = {};
  // Which of kRunSignals the handler took over (not found ignored).
  volatile sig_atomic_t taken[std::size(kRunSignals)] = {};
  int takers = 0;
};
// constinit: a platform in static storage takes the signals over before main.
constinit Signals g_signals;

struct sigaction Disposition(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;  // no SA_RESTART: a blocked call returns EINTR
  sigemptyset(&action.sa_mask);
  return action;
}

extern "C" void OnSignal(int signal) {
  if (signal != SIGINT) g_signals.ending = signal;
  g_signals.interrupted = 1;
  // The run ends in order at its next check; but a wait entered since that
  // only a fatal signal breaks (a file server that stalls) never gets there,
  // so a second signal gets the default action and ends the process.
  // sigaction is async-signal-safe.
  const struct sigaction action = Disposition(SIG_DFL);
  for (std::size_t i = 0; i < std::size(kRunSignals); ++i) {
    if (g_signals.taken[i] != 0) sigaction(kRunSignals[i], &action, nullptr);
  }
}

}  // namespace

void TakeOverSignals() {
  if (g_signals.takers++ > 0) return;
  std::size_t i = 0;
  for (const int signal : kRunSignals) {
    const std::size_t at = i++;
    struct sigaction& found = g_signals.found[at];
    sigaction(signal, nullptr, &found);
    // A run started with a signal ignored (a background job, nohup) keeps it ignored.
    g_signals.taken[at] = found.sa_handler == SIG_IGN ? 0 : 1;
    if (g_signals.taken[at] == 0) continue;
    const struct sigaction action = Disposition(OnSignal);
    sigaction(signal, &action, nullptr);
  }
  for (const int signal : kIgnoredSignals) {
    const struct sigaction action = Disposition(SIG_IGN);
    sigaction(signal, &action, &g_signals.found[i++]);
  }
}

void GiveSignalsBack() {
  if (--g_signals.takers > 0) return;
  std::size_t i = 0;
  for (const int signal : kRunSignals) sigaction(signal, &g_signals.found[i++], nullptr);
  for (const int signal : kIgnoredSignals) sigaction(signal, &g_signals.found[i++], nullptr);
}

const volatile std::sig_atomic_t& InterruptFlag() { return g_signals.interrupted; }

void RaiseEndingSignal() {
  const int signal = g_signals.ending;
  if (signal == 0) return;
  const struct sigaction action = Disposition(SIG_DFL);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

}  // namespace tridicka
