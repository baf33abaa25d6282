// Termination requests on POSIX: SIGHUP, SIGINT and SIGTERM, taken as
// requests (Env::TerminationRequested) instead of ending the program, and
// seen by every wait of the platform layer, so that none outlives one.
#pragma once

#include <signal.h>

namespace dupward {

// From here on SIGHUP, SIGINT and SIGTERM only set the request, without
// SA_RESTART, so a call that waits for them returns with EINTR.  A signal the
// program was started with ignored stays ignored, as a shell's background
// jobs and nohup expect.  Also remembers the signal mask the program was
// started with, for the programs it starts.  Call once, before anything else
// of this file.
void TakeTerminationSignalsAsRequests();

// True once a termination request has arrived.  Async-signal-safe.
bool TerminationRequestPending();

// The signal mask this process had when TakeTerminationSignalsAsRequests
// was called (empty before).
const sigset_t& StartingSignalMask();

// Sleeps `milliseconds`, or less when a termination request arrives
// meanwhile.  Returns false, at once, when one is pending.
bool SleepUnlessTerminated(int milliseconds);

// Blocks SIGHUP, SIGINT and SIGTERM for its lifetime, so that none arrives
// between a last look at TerminationRequestPending() and what follows it; one
// sent meanwhile arrives when the block ends.  A wait that must still end
// when one comes passes `unblocked()` to ppoll() or pselect().  Blocks nest.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked();
  ~TerminationSignalsBlocked();
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

  // The mask as it was before the block.
  const sigset_t* unblocked() const { return &before_; }

 private:
  sigset_t before_;
};

}  // namespace dupward
