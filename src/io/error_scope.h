// The error scopes: at any moment exactly one failure handler is active, and
// a failure anywhere runs that one.  Each stage names the scope it runs under;
// run control keeps the active one and runs its handler.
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

// The two ways a run ends.  The gap ending prints an empty line first.
enum class Ending { kGap, kDirect };

class ErrorScopes {
 public:
  // Makes `scope` the active one.  Scopes only move forward through a run: a
  // scope earlier in the run than the active one is never reactivated.
  void Activate(ErrorScope scope);
  ErrorScope active() const { return active_; }

 private:
  ErrorScope active_ = ErrorScope::kNone;
};

}  // namespace dupward
