// The error scopes and the two ways a run ends.  At any moment exactly one
// failure handler is active, and a failure anywhere runs that one; which one
// is active is read from the step the run has reached (run/run_steps.h).
#pragma once

namespace dupward {

enum class ErrorScope {
  kNone,  // before the console is cleared
  kConfig,
  kDropFile,
  kJoker,
  kCallersLog,
  kLockoutScreen,
  kQuietScreen,
};

// How a run ends: both show the closing credits, one after an empty line in
// the colour in force.
enum class Ending { kEmptyLineThenCredits, kCreditsAtOnce };

}  // namespace dupward
