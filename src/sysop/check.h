// dupward --check: everything a door run would read, looked at without a
// caller, with one line per finding and what to do about it.  It writes
// nothing at all, not even a missing DUPWARD.DAT.
#pragma once

#include "platform/env.h"

namespace dupward {

// Prints the findings for the node in the current folder, as run with this
// process's environment, and what a call would do now.  Returns 0 when
// nothing needs fixing, 1 when something does.
int CheckNode(Env& env);

}  // namespace dupward
