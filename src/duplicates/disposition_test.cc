/*
 * Checks the switch values that decide a disposition, with near misses such as a trailing blank,
 * and the width and bars of the lockout rows.
 */
#include "duplicates/disposition.h"

#include <gtest/gtest.h>

#include <string>

namespace dupward {
namespace {

TEST(Disposition, OnlyTheFourExactSwitchValuesDecide) {
  const struct {
    std::string value;
    Disposition disposition;
  } cases[] = {
      {"Y", Disposition::kLockout}, {"y", Disposition::kLockout},   {"N", Disposition::kQuiet},
      {"n", Disposition::kQuiet},   {"", Disposition::kUnsure},     {"YES", Disposition::kUnsure},
      {"Y ", Disposition::kUnsure}, {" Y", Disposition::kUnsure},   {"0", Disposition::kUnsure},
      {"no", Disposition::kUnsure}, {"\xd9", Disposition::kUnsure},
  };
  for (const auto& c : cases) {
    // The quotes in the failure message make blanks visible, so "Y " and "Y" can be told apart.
    EXPECT_EQ(ChooseDisposition(c.value), c.disposition) << "'" << c.value << "'";
  }
}

// The status box is drawn from these rows: each is framed by "|" in columns
// 1 and 36.
TEST(Disposition, EveryLockoutRowFitsTheBox) {
  // The quiet stage is left out because its rows stand outside the box and carry no bars.
  for (const DuplicateStage* stage : {&kJokerListStage, &kCallersLogStage, &kLockoutScreenStage}) {
    for (std::string_view row : {stage->progress, stage->failure}) {
      EXPECT_EQ(row.size(), 36u) << row;
      EXPECT_TRUE(row.starts_with("| ") && row.ends_with(" |")) << row;
    }
  }
}

}  // namespace
}  // namespace dupward
