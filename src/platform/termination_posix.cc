/*
 * Turns SIGHUP, SIGINT and SIGTERM into one flag, which the handler sets and nothing here clears.
 * Taking the signals has to come first, as it also saves the mask handed out later. A sleep blocks
 * the three signals, looks at the flag, and has ppoll restore the earlier mask just for the wait.
 */
#include "platform/termination_posix.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <initializer_list>

namespace dupward {
namespace {

// Set by the signal handler; read by TerminationRequestPending().
volatile sig_atomic_t termination_requested = 0;

sigset_t starting_mask;

void NoteTerminationRequest(int) { termination_requested = 1; }

sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&signals, signal_number);
  return signals;
}

}  // namespace

void TakeTerminationSignalsAsRequests() {
  ::sigprocmask(SIG_BLOCK, nullptr, &starting_mask);
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction request {};
    request.sa_handler = NoteTerminationRequest;
    sigemptyset(&request.sa_mask);
    request.sa_flags = 0;
    ::sigaction(signal_number, &request, nullptr);
  }
}

bool TerminationRequestPending() { return termination_requested != 0; }

const sigset_t& StartingSignalMask() { return starting_mask; }

bool SleepUnlessTerminated(int milliseconds) {
  // Blocked before the look: a signal handled between the look and the wait would set the flag
  // without cutting the sleep short.
  const TerminationSignalsBlocked blocked;
  if (TerminationRequestPending()) return false;
  // 1500 ms becomes 1 s and 500,000,000 ns.
  const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  ::ppoll(nullptr, 0, &pause, blocked.unblocked());
  return true;
}

TerminationSignalsBlocked::TerminationSignalsBlocked() {
  const sigset_t signals = TerminationSignals();
  ::sigprocmask(SIG_BLOCK, &signals, &before_);
}

TerminationSignalsBlocked::~TerminationSignalsBlocked() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace dupward
