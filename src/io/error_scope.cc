#include "io/error_scope.h"

namespace dupward {
namespace {

// Position of a scope along the run; quiet mode branches off after the drop
// file, beside the three lockout scopes.
int Rank(ErrorScope scope) {
  switch (scope) {
    case ErrorScope::kNone:
      return 0;
    case ErrorScope::kConfig:
      return 1;
    case ErrorScope::kDropFile:
      return 2;
    case ErrorScope::kJoker:
    case ErrorScope::kQuietScreen:
      return 3;
    case ErrorScope::kCallersLog:
      return 4;
    case ErrorScope::kLockoutScreen:
      return 5;
  }
  return 0;
}

}  // namespace

void ErrorScopes::Activate(ErrorScope scope) {
  if (Rank(scope) > Rank(active_)) active_ = scope;
}

}  // namespace dupward
