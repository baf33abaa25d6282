#include "run/scope_handlers.h"

#include "duplicates/disposition.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"

namespace dupward {

Ending RunScopeHandler(ErrorScope scope, Console& console) {
  switch (scope) {
    case ErrorScope::kNone:
    case ErrorScope::kConfig:
      console.SetColour(colour::kRed);
      console.PrintLine(kConfigFailureMessage);
      return Ending::kGap;
    case ErrorScope::kDropFile:
      console.PrintLine("");
      console.SetColour(colour::kRed);
      console.PrintLine(kDropFileFailureMessage);
      return Ending::kGap;
    case ErrorScope::kJoker:
    case ErrorScope::kCallersLog:
    case ErrorScope::kLockoutScreen:
    case ErrorScope::kQuietScreen:
      break;
  }
  const DuplicateStage& stage = *StageUnder(scope);
  console.SetColour(colour::kLightRed);
  console.PrintLine(stage.failure);
  if (stage.failure_frame.empty()) return Ending::kGap;
  // The status box is closed either way.
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(stage.failure_frame);
  return Ending::kDirect;
}

}  // namespace dupward
