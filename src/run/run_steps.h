// The road of one run: every step a run can take, each with the error scope
// it runs under, how the run log names it and what it uses and, for the
// files a duplicate writes, that stage's console rows and what it writes.
// Run control keeps one position on this road; the active error scope and
// the run log's step are both read from it.  A new step is one enumerator
// and one row.
#pragma once

#include <span>

#include "duplicates/disposition.h"
#include "run/error_scope.h"

namespace dupward {

enum class Step {
  kStart,  // before the console is cleared
  kConfig,
  kDropFile,
  kPhoneDatabase,
  kNewNumberNotice,
  kDuplicate,  // choosing what to do about a duplicate, and saying so
  kJokerList,
  kCallersLog,
  kLockoutScreen,
  kLockoutNotice,
  kQuietScreen,
};

struct StepRow {
  Step step;
  // The step a run comes from to reach this one; kStart follows itself.
  Step follows;
  ErrorScope scope;
  // How the run log and --check name the step: "DUPWARD.CFG", "the joker
  // list", ...
  const char* words;
  // What the step uses, for saying why it failed: a fixed file name, or
  // the DUPWARD.CFG line (1 to 4) that names the file, or the command
  // interpreter; none of them for the console.
  const char* file;
  int config_line;
  bool interpreter;
  // The duplicate's file this step writes, or nullptr.
  const DuplicateStage* writes;
};

// Every step, in the order of Step.
std::span<const StepRow> RunSteps();

const StepRow& RowOf(Step step);

// True when a run that reached `reached` went through `step` on the way.
bool WentThrough(Step reached, Step step);

// Where a run is on the road.  It only moves on, one step at a time, so
// scopes only move forward: after the drop file either quiet mode's one
// scope or lockout's three in turn, never back.
class RunCursor {
 public:
  // Moves on to `next`, which must follow the step reached.  Anything else
  // is a fault of the program: throws std::logic_error, staying where it is.
  void Advance(Step next);

  const StepRow& row() const { return RowOf(at_); }
  ErrorScope scope() const { return row().scope; }

  // The step that made the active scope active: the one whose stage the
  // scope's handler speaks for.
  const StepRow& ScopeStart() const;

 private:
  Step at_ = Step::kStart;
};

}  // namespace dupward
