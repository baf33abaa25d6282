// The error scopes: at any moment exactly one failure handler is active, and
// a failure anywhere runs that one.  Scopes only move forward through a run.
#pragma once

#include "io/console.h"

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

// The two ways a run ends.  The gap ending prints an empty line first.
enum class Ending { kGap, kDirect };

class ErrorScopes {
 public:
  // Makes `scope` the active one.  A scope earlier in the run than the active
  // one is never reactivated.
  void Activate(ErrorScope scope);
  ErrorScope active() const { return active_; }

 private:
  ErrorScope active_ = ErrorScope::kNone;
};

// Prints the lines of the handler of `scope` and returns the ending it takes.
// `scope` is not kNone.
Ending RunScopeHandler(ErrorScope scope, Console& console);

}  // namespace dupward
