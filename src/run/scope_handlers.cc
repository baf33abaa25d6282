/*
 * Looks at the step where the failed scope started: one that writes a duplicate stage fails with
 * that stage's own message, any other with the drop file or configuration message.
 */
#include "run/scope_handlers.h"

#include "inputs/config.h"
#include "inputs/drop_file.h"

namespace dupward {

Ending RunScopeHandler(const RunCursor& cursor, Console& console) {
  const StepRow& start = cursor.ScopeStart();
  if (const DuplicateStage* stage = start.writes) {
    console.SetColour(colour::kLightRed);
    console.PrintLine(stage->failure);
    if (stage->failure_frame.empty()) return Ending::kEmptyLineThenCredits;
    // The status box is closed either way.
    console.SetColour(colour::kBrightWhite);
    console.PrintLine(stage->failure_frame);
    return Ending::kCreditsAtOnce;
  }
  // A scope that is neither a writing stage nor the drop file gets the configuration message.
  const bool drop_file = start.scope == ErrorScope::kDropFile;
  if (drop_file) console.PrintLine("");
  console.SetColour(colour::kRed);
  console.PrintLine(drop_file ? kDropFileFailureMessage : kConfigFailureMessage);
  return Ending::kEmptyLineThenCredits;
}

}  // namespace dupward
