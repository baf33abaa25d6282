// Runs the disposition that DUPWARD.CFG line 5 chooses for a duplicate, stage
// by stage under their error scopes, and shows their words on the console.
#pragma once

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/console.h"
#include "io/error_scope.h"
#include "platform/env.h"
#include "sysop/run_log.h"

namespace dupward {

// Runs the chosen path up to its ending, activating the scope of each stage
// before it starts and telling `record` each step, and returns the ending to
// take.  Throws Failure.
Ending DisposeOfDuplicate(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
                          const DropFile& drop, RunRecord& record);

}  // namespace dupward
