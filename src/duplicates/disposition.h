// What happens once the caller's number is found again: lockout, quiet or
// unsure, chosen by DUPWARD.CFG line 5.
#pragma once

#include <string_view>

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/console.h"
#include "platform/env.h"
#include "run/error_scope.h"

namespace dupward {

enum class Disposition { kLockout, kQuiet, kUnsure };

// "Y" or "y" lock out, "N" or "n" stay quiet, anything else is unsure.
Disposition ChooseDisposition(std::string_view lockout_switch);

// Runs the chosen path up to its ending, activating the error scopes of its
// stages as it goes, and returns the ending to take.
Ending DisposeOfDuplicate(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
                          const DropFile& drop);

}  // namespace dupward
