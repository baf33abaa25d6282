// Runs the disposition that DUPWARD.CFG line 5 chooses for a duplicate, stage
// by stage along the run's road, and shows their words on the console.
#pragma once

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/console.h"
#include "platform/env.h"
#include "run/error_scope.h"
#include "run/run_log.h"
#include "run/run_steps.h"

namespace dupward {

// Runs the chosen path up to its ending, moving `cursor` on to each step
// before it starts, tells `record` the outcome, and returns the ending to
// take.  Throws Failure.
Ending DisposeOfDuplicate(Env& env, Console& console, RunCursor& cursor, const Config& config,
                          const DropFile& drop, RunRecord& record);

}  // namespace dupward
