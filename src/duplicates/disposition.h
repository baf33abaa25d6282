// What happens once the caller's number is found again: lockout, quiet or
// unsure, chosen by DUPWARD.CFG line 5.  Each disposition is described here,
// its console words and the files it writes; run control places each file's
// stage on the run's road, under its own error scope, and does the speaking.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "duplicates/incident_text.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "platform/env.h"

namespace dupward {

enum class Disposition { kLockout, kQuiet, kUnsure };

// "Y" or "y" lock out, "N" or "n" stay quiet, anything else is unsure.
Disposition ChooseDisposition(std::string_view lockout_switch);

// The lines that announce `disposition`, in red after an empty line.
std::span<const std::string_view> Announcement(Disposition disposition);

// One file a disposition writes, and what the console shows for it.
struct DuplicateStage {
  // Shown in bright white before the stage starts.
  std::string_view progress;
  // Shown in light red when the stage fails; in lockout mode it takes the
  // place of the status-box row that would have come next.
  std::string_view failure;
  // Shown in bright white after `failure` to close the status box; empty
  // when the stage has no box around it.
  std::string_view failure_frame;
  // Writes the file, and returns the clock readings of the incident block
  // it wrote, when it writes one.  Throws Failure.
  std::optional<IncidentReadings> (*perform)(Env& env, const Config& config, const DropFile& drop);
};

// The frame lines of the lockout status box: a blank and 34 hyphens on top,
// one blank more at the bottom.
inline constexpr std::string_view kStatusBoxTop = " ----------------------------------";
inline constexpr std::string_view kStatusBoxBottom = " ---------------------------------- ";
static_assert(kStatusBoxTop.size() == 35 && kStatusBoxBottom.size() == 36);

// Lockout's stages, which run in this order: the joker list, the callers
// log, the sysop logon screen.  Their rows stand between "|" in columns 1
// and 36 of the status box.
extern const DuplicateStage kJokerListStage;
extern const DuplicateStage kCallersLogStage;
extern const DuplicateStage kLockoutScreenStage;

// Quiet mode's one stage: the sysop logon screen, with no box around it.
extern const DuplicateStage kQuietScreenStage;

// Shown in light green once the caller has been told of the lockout.
inline constexpr std::string_view kLockoutToldMessage =
    "CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT";

}  // namespace dupward
