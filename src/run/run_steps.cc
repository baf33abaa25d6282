#include "run/run_steps.h"

#include <iterator>
#include <stdexcept>
#include <string>

namespace dupward {
namespace {

// Each row: the step, the step it follows, its scope, what the log names,
// the file it writes.  A new number ends after its notice and an unsure
// switch after the duplicate's announcement; lockout and quiet mode part
// after it.  Until the first scope there is nothing but DUPWARD.CFG for the
// log to name.
constexpr StepRow kSteps[] = {
    {Step::kStart, Step::kStart, ErrorScope::kNone, RunStep::kConfig, nullptr},
    {Step::kConfig, Step::kStart, ErrorScope::kConfig, RunStep::kConfig, nullptr},
    {Step::kDropFile, Step::kConfig, ErrorScope::kDropFile, RunStep::kDropFile, nullptr},
    {Step::kPhoneDatabase, Step::kDropFile, ErrorScope::kDropFile, RunStep::kPhoneDatabase,
     nullptr},
    {Step::kNewNumberNotice, Step::kPhoneDatabase, ErrorScope::kDropFile, RunStep::kNewNumberNotice,
     nullptr},
    {Step::kDuplicate, Step::kPhoneDatabase, ErrorScope::kDropFile, RunStep::kDuplicate, nullptr},
    {Step::kJokerList, Step::kDuplicate, ErrorScope::kJoker, RunStep::kJokerList, &kJokerListStage},
    {Step::kCallersLog, Step::kJokerList, ErrorScope::kCallersLog, RunStep::kCallersLog,
     &kCallersLogStage},
    {Step::kLockoutScreen, Step::kCallersLog, ErrorScope::kLockoutScreen, RunStep::kSysopScreen,
     &kLockoutScreenStage},
    {Step::kLockoutNotice, Step::kLockoutScreen, ErrorScope::kLockoutScreen,
     RunStep::kLockoutNotice, nullptr},
    {Step::kQuietScreen, Step::kDuplicate, ErrorScope::kQuietScreen, RunStep::kSysopScreen,
     &kQuietScreenStage},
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
