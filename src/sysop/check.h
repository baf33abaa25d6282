// dupward --check: everything a door run would read, looked at without a
// caller, with one line per finding and what to do about it.  It writes
// nothing, not even a missing DUPWARD.DAT, but what a --forget that was cut
// off left to put back (phonedb/journal.h).
#pragma once

#include "platform/env.h"

namespace dupward {

// Prints the findings for the node in the current folder, as run with this
// process's environment, and what a call would do now.  Returns 0 when
// nothing needs fixing, 1 when something does.
int CheckNode(Env& env);

}  // namespace dupward
