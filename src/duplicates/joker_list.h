// The BBS's joker list and DupWard's callers log, both appended in lockout
// mode.
#pragma once

#include <string_view>

#include "duplicates/incident_text.h"
#include "inputs/drop_file.h"
#include "platform/env.h"

namespace dupward {

// Appends the caller's name and drop-file line 19 to the joker list `name`,
// as one entry: both lines reach the file or neither does.
void AddJoker(Env& env, std::string_view name, const DropFile& drop);

// Appends the eight-line incident block to the callers log `name`, whole or
// not at all, and returns the clock readings its sentences show.  The
// caller's name and number stand in it with their control bytes as "?"
// (ControlBytesMarked); the joker list keeps them as the BBS wrote them.
IncidentReadings LogIncident(Env& env, std::string_view name, const DropFile& drop);

}  // namespace dupward
