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

Ending LockOut(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
               const DropFile& drop, RunRecord& record) {
  Announce(console, Disposition::kLockout);
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(kStatusBoxTop);
  bool first = true;
  for (const DuplicateStage& stage : LockoutStages()) {
    if (!first) console.SetColour(colour::kBrightWhite);
    first = false;
    console.PrintLine(stage.progress);
    scopes.Activate(stage.scope);
    record.Begin(StepUnder(stage.scope));
    stage.perform(env, config, drop);
  }
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(kStatusBoxBottom);

  record.Begin(RunStep::kLockoutNotice);
  NotifyLockout(env, console, drop);
  console.SetColour(colour::kLightGreen);
  console.PrintLine(kLockoutToldMessage);
  record.outcome = RunOutcome::kLockout;
  return Ending::kGap;
}

Ending AlertQuietly(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
                    const DropFile& drop, RunRecord& record) {
  Announce(console, Disposition::kQuiet);
  const DuplicateStage& stage = QuietStage();
  scopes.Activate(stage.scope);
  record.Begin(StepUnder(stage.scope));
  console.PrintLine("");
  console.SetColour(colour::kBrightWhite);
  console.PrintLine(stage.progress);
  stage.perform(env, config, drop);
  record.outcome = RunOutcome::kQuiet;
  return Ending::kGap;
}

}  // namespace

Ending DisposeOfDuplicate(Env& env, Console& console, ErrorScopes& scopes, const Config& config,
                          const DropFile& drop, RunRecord& record) {
  record.Begin(RunStep::kDuplicate);
  const Disposition disposition = ChooseDisposition(config.lockout_switch());
  switch (disposition) {
    case Disposition::kLockout:
      return LockOut(env, console, scopes, config, drop, record);
    case Disposition::kQuiet:
      return AlertQuietly(env, console, scopes, config, drop, record);
    case Disposition::kUnsure:
      break;
  }
  Announce(console, disposition);
  record.outcome = RunOutcome::kUnsure;
  return Ending::kGap;
}

}  // namespace dupward
