#include "run/run_steps.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "inputs/config.h"
#include "phonedb/database_name.h"

namespace dupward {
namespace {

constexpr char kSysopScreenWords[] = "the sysop logon screen";

// Each row: the step, the step it follows, its scope, how the log names it,
// what it uses (a file, a DUPWARD.CFG line, the interpreter), the file it
// writes.  A new number ends after its notice and an unsure switch after
// the duplicate's announcement; lockout and quiet mode part after it.
// Until the first scope there is nothing but DUPWARD.CFG for the log to
// name.
constexpr StepRow kSteps[] = {
    {Step::kStart, Step::kStart, ErrorScope::kNone, kConfigFileName, kConfigFileName, 0, false,
     nullptr},
    {Step::kConfig, Step::kStart, ErrorScope::kConfig, kConfigFileName, kConfigFileName, 0, false,
     nullptr},
    {Step::kDropFile, Step::kConfig, ErrorScope::kDropFile, "the drop file", nullptr, 1, false,
     nullptr},
    {Step::kPhoneDatabase, Step::kDropFile, ErrorScope::kDropFile, kPhoneDatabaseName,
     kPhoneDatabaseName, 0, false, nullptr},
    {Step::kNewNumberNotice, Step::kPhoneDatabase, ErrorScope::kDropFile,
     "telling the caller of the registration (the number is registered)", nullptr, 0, true,
     nullptr},
    {Step::kDuplicate, Step::kPhoneDatabase, ErrorScope::kDropFile, "announcing the duplicate",
     nullptr, 0, false, nullptr},
    {Step::kJokerList, Step::kDuplicate, ErrorScope::kJoker, "the joker list", nullptr, 2, false,
     &kJokerListStage},
    {Step::kCallersLog, Step::kJokerList, ErrorScope::kCallersLog, "the callers log", nullptr, 3,
     false, &kCallersLogStage},
    {Step::kLockoutScreen, Step::kCallersLog, ErrorScope::kLockoutScreen, kSysopScreenWords,
     nullptr, 4, false, &kLockoutScreenStage},
    {Step::kLockoutNotice, Step::kLockoutScreen, ErrorScope::kLockoutScreen,
     "telling the caller of the lockout (the files are written)", nullptr, 0, true, nullptr},
    {Step::kQuietScreen, Step::kDuplicate, ErrorScope::kQuietScreen, kSysopScreenWords, nullptr, 4,
     false, &kQuietScreenStage},
};

constexpr bool InStepOrder() {
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    if (static_cast<size_t>(kSteps[i].step) != i) return false;
  }
  return true;
}
static_assert(InStepOrder(), "a step's row stands at the step's number");

}  // namespace

std::span<const StepRow> RunSteps() { return kSteps; }

const StepRow& RowOf(Step step) { return kSteps[static_cast<size_t>(step)]; }

bool WentThrough(Step reached, Step step) {
  for (Step at = reached;; at = RowOf(at).follows) {
    if (at == step) return true;
    if (at == Step::kStart) return false;
  }
}

void RunCursor::Advance(Step next) {
  if (next == at_ || RowOf(next).follows != at_) {
    throw std::logic_error("the run cannot go from step " + std::to_string(static_cast<int>(at_)) +
                           " to step " + std::to_string(static_cast<int>(next)));
  }
  at_ = next;
}

const StepRow& RunCursor::ScopeStart() const {
  const StepRow* start = &row();
  while (start->step != Step::kStart && RowOf(start->follows).scope == start->scope) {
    start = &RowOf(start->follows);
  }
  return *start;
}

}  // namespace dupward
