/*
 * Finishes a run whose caller's number was already on record. The configuration's switch picks one
 * of three paths, and the two that write files take their work from the rows of the run's steps,
 * moving the shared cursor onto a step before performing it. The cursor's step decides which
 * handler a thrown Failure gets, and the outcome is recorded only once a path's work is done.
 */
#include "run/dispositions.h"

#include "duplicates/disposition.h"
#include "notify/caller_notifier.h"

namespace dupward {
namespace {

// An empty line and then the disposition's announcement, all in red.
void Announce(Console& console, Disposition disposition) {
  console.SetColour(colour::kRed);
  console.PrintLine("");
  for (std::string_view line : Announcement(disposition)) console.PrintLine(line);
}

// Lockout's files, in the order the road takes them.
constexpr Step kLockoutFiles[] = {Step::kJokerList, Step::kCallersLog, Step::kLockoutScreen};

Ending LockOut(Env& env, Console& console, RunCursor& cursor, const Config& config,
               const DropFile& drop, RunRecord& record) {
  Announce(console, Disposition::kLockout);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(kStatusBoxTop);
  for (Step step : kLockoutFiles) {
    const DuplicateStage& stage = *RowOf(step).writes;
    if (step != kLockoutFiles[0]) console.SetColour(colour::kBrightWhite);
    // A stage's row is still shown under the scope before it.
    console.PrintLine(stage.progress);
    // A stage that throws must find the cursor on its own step: with the joker list in a missing
    // directory, the box closes with that list's error and the later files stay unwritten.
    cursor.Advance(step);
    const std::optional<IncidentReadings> readings = stage.perform(env, config, drop);
    // The first readings win, so the run log shows the callers log's time even if the sysop screen
    // reads the clock later.
    if (readings && !record.incident) record.incident = readings;
  }
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(kStatusBoxBottom);

  cursor.Advance(Step::kLockoutNotice);
  record.unreached_status = NotifyLockout(env, console, drop);
  console.SetColour(colour::kLightGreen);
  console.PrintLine(kLockoutToldMessage);
  record.outcome = RunOutcome::kLockout;
  return Ending::kEmptyLineThenCredits;
}

Ending AlertQuietly(Env& env, Console& console, RunCursor& cursor, const Config& config,
                    const DropFile& drop, RunRecord& record) {
  Announce(console, Disposition::kQuiet);
  cursor.Advance(Step::kQuietScreen);
  const DuplicateStage& stage = *cursor.row().writes;
  console.PrintLine("");
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(stage.progress);
  record.incident = stage.perform(env, config, drop);
  record.outcome = RunOutcome::kQuiet;
  return Ending::kEmptyLineThenCredits;
}

}  // namespace

Ending DisposeOfDuplicate(Env& env, Console& console, RunCursor& cursor, const Config& config,
                          const DropFile& drop, RunRecord& record) {
  cursor.Advance(Step::kDuplicate);
  // "Y" and "y" lock out, "N" and "n" alert quietly, and "Y " with its trailing space is unsure.
  const Disposition disposition = ChooseDisposition(config.lockout_switch());
  switch (disposition) {
    case Disposition::kLockout:
      return LockOut(env, console, cursor, config, drop, record);
    case Disposition::kQuiet:
      return AlertQuietly(env, console, cursor, config, drop, record);
    case Disposition::kUnsure:
      break;
  }
  Announce(console, disposition);
  record.outcome = RunOutcome::kUnsure;
  return Ending::kEmptyLineThenCredits;
}

}  // namespace dupward
