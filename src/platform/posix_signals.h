// The signals of a run on a POSIX host. Dispositions and the flags the
// handler sets belong to the process, not to one platform, so they are the
// only state at namespace scope.
#pragma once

#include <csignal>

namespace tridicka {

/// SIGINT, SIGTERM and SIGHUP set the interrupt flag (unless the process
/// found them ignored); the first of them also gives each one taken over its
/// default action, so a second one ends the process even in a wait that only
/// a fatal signal breaks; SIGPIPE and SIGXFSZ are ignored, so a closed pipe and
/// the file size limit are write errors. Counted: the first TakeOverSignals
/// takes them over, and the GiveSignalsBack matching it restores what it found.
void TakeOverSignals();
void GiveSignalsBack();

/// Nonzero once a signal of the run has come.
const volatile std::sig_atomic_t& InterruptFlag();

/// Ends the process by the SIGTERM or SIGHUP that has come, with its default
/// action, so the parent sees that signal; returns when none has come.
void RaiseEndingSignal();

}  // namespace tridicka
