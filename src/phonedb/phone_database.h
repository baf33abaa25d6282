// DUPWARD.DAT: one line per registered caller, "<number> <name> Calling From
// <location>", searched in full on every run.
#pragma once

#include <string_view>

#include "inputs/drop_file.h"
#include "phonedb/journal.h"
#include "platform/env.h"

namespace dupward {

inline constexpr char kPhoneDatabaseName[] = "DUPWARD.DAT";

// What the console shows, in light cyan after an empty line, once a new
// number has been registered.
inline constexpr std::string_view kRegisteredMessage =
    "NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT";

enum class CallerCheck { kFound, kRegistered };

// Looks for the caller's number in every line of DUPWARD.DAT (created when
// missing), ignoring the case of a..z.  When no line holds it, appends the
// caller's record.  The search and the registration go through one handle
// that holds the file's lock throughout, so copies of the program on several
// nodes register one number once; a journal left by a --forget that did not
// finish is settled first (phonedb/journal.h), and `journal_report` told of
// it.  Prints nothing.
CallerCheck FindOrRegisterCaller(Env& env, const DropFile& drop,
                                 const JournalReport& journal_report = {});

}  // namespace dupward
