// What the handler of each error scope prints, and the ending it takes.
#pragma once

#include "io/console.h"
#include "run/error_scope.h"
#include "run/run_steps.h"

namespace dupward {

// Prints the lines of the handler of the scope active at `cursor` (not
// ErrorScope::kNone) and returns the ending it takes.  Throws Failure when
// the console does.
Ending RunScopeHandler(const RunCursor& cursor, Console& console);

}  // namespace dupward
