// One run of DupWard for the caller on line.
#pragma once

#include "platform/env.h"

namespace dupward {

// Runs every stage in order under its error scope and ends through the closing
// credits.  A failure runs the active scope's handler once; a failure after
// that is reported in one line.  Returns normally on every path: the exit
// status is always 0.
void Run(Env& env);

}  // namespace dupward
