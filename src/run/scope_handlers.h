// What the handler of each error scope prints, and the ending it takes.
#pragma once

#include "io/console.h"
#include "io/error_scope.h"

namespace dupward {

// Prints the lines of the handler of `scope` (not kNone) and returns the
// ending it takes.  Throws Failure when the console does.
Ending RunScopeHandler(ErrorScope scope, Console& console);

}  // namespace dupward
