// dupward --check: a call rehearsed with the door's own code, and
// everything a door run would read looked at without a caller, with one
// finding a line and what to do about it.  It writes nothing, not even a
// missing DUPWARD.DAT, but what a --forget that was cut off left to put back
// (phonedb/journal.h).
#pragma once

#include "check/call_rehearsal.h"
#include "platform/env.h"

namespace dupward {

// Prints the findings for the node in the current folder, as run with this
// process's environment, and what a call would do now, found by rehearsing
// one with the door's own Run (nothing is written, nothing started).  Returns 0 when
// nothing needs fixing and the call goes through, 1 otherwise.
int CheckNode(Env& env);

}  // namespace dupward
