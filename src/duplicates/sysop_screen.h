// The alert block appended to the sysop logon screen, a display file that the
// BBS shows the sysop with its at-sign codes interpreted.
#pragma once

#include <string>
#include <string_view>

#include "duplicates/incident_text.h"
#include "inputs/drop_file.h"
#include "platform/env.h"

namespace dupward {

enum class AlertMode { kLockout, kQuiet };

// The caller's own text made safe for the display file: every "@" and every
// control byte (below 0x20, and 0x7F) becomes "?", so a caller's name cannot
// clear, recolour or hide the alert that exposes it.
std::string DefuseDisplayCodes(std::string_view caller_text);

// Appends the sixteen-line alert block to the sysop logon screen `name`,
// whole or not at all, and returns the clock readings its sentences show.
IncidentReadings AlertSysop(Env& env, std::string_view name, const DropFile& drop, AlertMode mode);

}  // namespace dupward
