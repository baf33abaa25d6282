// DUPWARD.DAT: one line per registered caller, "<number> <name> Calling From
// <location>", searched in full on every run.
#pragma once

#include "inputs/drop_file.h"
#include "io/console.h"
#include "platform/env.h"

namespace dupward {

inline constexpr char kPhoneDatabaseName[] = "DUPWARD.DAT";

enum class CallerCheck { kFound, kRegistered };

// Looks for the caller's number in every line of DUPWARD.DAT (created when
// missing), ignoring the case of a..z.  When no line holds it, appends the
// caller's record and prints the registration lines.  The file stays locked
// from the search through the registration, so copies of the program on
// several nodes register one number once.
CallerCheck CheckCaller(Env& env, Console& console, const DropFile& drop);

}  // namespace dupward
