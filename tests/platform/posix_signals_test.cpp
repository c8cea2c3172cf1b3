// The run's signals on a POSIX host: the first ends the run in order, and a
// second ends the process by its default action, even where the run is stuck
// in a wait that only a fatal signal breaks. Each case runs in a child
// process of its own, as dispositions belong to the process.
#include "platform/posix_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace tridicka {
namespace {

struct SignalCase {
  const char* what;
  int ignored_at_start;   // 0: none
  int first;              // raised by the run itself: the run ends in order
  std::vector<int> then;  // sent by the test, in this order, while the run waits
  int ends_by;            // the signal that ends the process
};

TEST(RunSignals, ASecondSignalEndsAProcessStuckAfterTheFirst) {
  const SignalCase cases[] = {
      {"two SIGINT", 0, SIGINT, {SIGINT}, SIGINT},
      {"SIGTERM, then SIGINT", 0, SIGTERM, {SIGINT}, SIGINT},
      {"SIGHUP, then SIGTERM", 0, SIGHUP, {SIGTERM}, SIGTERM},
      {"SIGINT ignored at the start stays ignored", SIGINT, SIGTERM, {SIGINT, SIGHUP}, SIGHUP},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    int told[2];
    int wait[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(wait), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored_at_start != 0) signal(c.ignored_at_start, SIG_IGN);
      TakeOverSignals();
      raise(c.first);
      // The first signal set the flag and did not end the process.
      const char flag = InterruptFlag() != 0 ? 'y' : 'n';
      if (write(told[1], &flag, 1) != 1) _exit(2);
      // A wait that nothing but a fatal signal ends; a signal caught instead
      // returns from it, and the child tells so by its status.
      char byte;
      _exit(read(wait[0], &byte, 1) < 0 ? 3 : 0);
    }
    close(told[1]);
    close(wait[0]);
    char flag = '?';
    ASSERT_EQ(read(told[0], &flag, 1), 1) << "the first signal ended the process";
    EXPECT_EQ(flag, 'y');
    // A signal found ignored is dropped as it is sent, so the next one is
    // the one that ends it.
    for (const int signal : c.then) kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(told[0]);
    close(wait[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.ends_by);
  }
}

}  // namespace
}  // namespace tridicka
