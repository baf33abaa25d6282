// One run of DupWard for the caller on line.
#pragma once

#include "platform/env.h"
#include "run/run_log.h"

namespace dupward {

// Runs every stage in order under its error scope and ends through the closing
// credits.  A Failure runs the active scope's handler once; a failure after
// that, or anything thrown that is not a Failure, is reported in one line.
// Afterwards the run log (run/run_log.h) gets its line, when one is kept.
// Returns normally on every path (the exit status is always 0), with what
// the run log was told.
RunRecord Run(Env& env);

}  // namespace dupward
