/*
 * Checks the step table and the cursor that walks it against a separately written list of allowed
 * scope changes and a set of forbidden moves. The first test reads the table's rows directly; the
 * second drives a cursor through legal steps and then tries one illegal step.
 */
#include "run/run_steps.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

namespace dupward {
namespace {

// The only ways one scope may give way to the next: through DUPWARD.CFG and
// the drop file, then quiet mode's one scope or lockout's three in turn.
const std::set<std::pair<ErrorScope, ErrorScope>> kScopeChanges = {
    {ErrorScope::kNone, ErrorScope::kConfig},
    {ErrorScope::kConfig, ErrorScope::kDropFile},
    {ErrorScope::kDropFile, ErrorScope::kQuietScreen},
    {ErrorScope::kDropFile, ErrorScope::kJoker},
    {ErrorScope::kJoker, ErrorScope::kCallersLog},
    {ErrorScope::kCallersLog, ErrorScope::kLockoutScreen},
};

TEST(RunSteps, ScopesOnlyMoveForwardAndEachStartsAtOneStep) {
  std::multiset<ErrorScope> started;
  for (const StepRow& row : RunSteps()) {
    if (row.step == Step::kStart) continue;
    const ErrorScope before = RowOf(row.follows).scope;
    // A step that shares its predecessor's scope, such as kPhoneDatabase after kDropFile, starts
    // nothing and is not counted.
    if (before == row.scope) continue;
    EXPECT_TRUE(kScopeChanges.contains({before, row.scope})) << static_cast<int>(row.step);
    started.insert(row.scope);
  }
  // A count of 0 means no row makes a listed change; 2 means two steps open the same scope, which
  // the multiset keeps apart.
  for (const auto& [before, after] : kScopeChanges) EXPECT_EQ(started.count(after), 1u);
}

TEST(RunSteps, TheCursorTakesOnlyAStepThatFollowsTheOneReached) {
  // The empty road to kStart needs Advance's own test for staying put, since kStart's row follows
  // itself. The later cases try a sibling branch, a skipped step and a crossing between lockout
  // and quiet mode.
  const struct {
    std::initializer_list<Step> road;  // taken first
    Step refused;
  } cases[] = {
      {{}, Step::kStart},
      {{}, Step::kDropFile},
      {{Step::kConfig, Step::kDropFile, Step::kPhoneDatabase, Step::kDuplicate},
       Step::kNewNumberNotice},
      {{Step::kConfig, Step::kDropFile, Step::kPhoneDatabase, Step::kDuplicate}, Step::kCallersLog},
      {{Step::kConfig, Step::kDropFile, Step::kPhoneDatabase, Step::kDuplicate, Step::kJokerList},
       Step::kQuietScreen},
      {{Step::kConfig, Step::kDropFile, Step::kPhoneDatabase, Step::kDuplicate, Step::kQuietScreen},
       Step::kLockoutScreen},
  };
  for (const auto& c : cases) {
    RunCursor cursor;
    for (Step step : c.road) cursor.Advance(step);
    const Step reached = cursor.row().step;
    EXPECT_THROW(cursor.Advance(c.refused), std::logic_error) << static_cast<int>(c.refused);
    // Advance must throw before it assigns, so a refused step leaves the position unchanged.
    EXPECT_EQ(cursor.row().step, reached);
  }
}

}  // namespace
}  // namespace dupward
