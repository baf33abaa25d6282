// DUPWARD.DAT: one line per registered caller, "<number> <name> Calling From
// <location>", searched in full on every run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputs/drop_file.h"
#include "phonedb/database_name.h"
#include "phonedb/found_line.h"
#include "phonedb/journal.h"
#include "platform/env.h"

namespace dupward {

// What the console shows, in light cyan after an empty line, once a new
// number has been registered.
inline constexpr std::string_view kRegisteredMessage =
    "NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT";

enum class CallerCheck { kFound, kRegistered };

// The record that holds a number found, for the run log.
struct FoundRecord {
  std::optional<Record> line;
  // Why the line could not be read, when it could not.
  std::string unread_because;
};

// Looks for the caller's number in every line of DUPWARD.DAT (created when
// missing), ignoring the case of a..z.  When no line holds it, appends the
// caller's record.  The search and the registration go through one handle
// that holds the file's lock throughout, so copies of the program on several
// nodes register one number once; a journal left by a --forget that did not
// finish is settled first (phonedb/journal.h), and `journal_report` told of
// it.  Prints nothing.
//
// When `found` is given and a line holds the number, that line is read
// again into `*found` (ReadFoundLine) before the lock is released, so it is
// the line the search found; a failure of that reading is only noted there.
// A registration does nothing more either way.
CallerCheck FindOrRegisterCaller(Env& env, const DropFile& drop, FoundRecord* found = nullptr,
                                 const JournalReport& journal_report = {});

}  // namespace dupward
