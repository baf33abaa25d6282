/*
 * Checks how a clock reading becomes the date and time in the incident sentences, first by
 * formatting fixed readings, then by queuing two in a MemEnv and seeing which one each sentence
 * takes.
 */
#include "duplicates/incident_text.h"

#include <gtest/gtest.h>

#include "doubles/mem_env.h"

namespace dupward {
namespace {

ClockReading At(int hour, int minute, int second, int nanosecond) {
  return ClockReading{1994, 3, 7, hour, minute, second, nanosecond};
}

// Exactly half a second rounds up, and the carry runs through minutes and hours: 21:59:59.7 gives
// 22:00:00, and 23:59:59.5 wraps to 00:00:00.
TEST(IncidentText, RoundsTheTimeToTheNearestSecond) {
  const struct {
    ClockReading reading;
    const char* text;
  } cases[] = {
      {At(21, 5, 9, 0), "21:05:09"},
      {At(21, 5, 9, 499'999'999), "21:05:09"},
      {At(21, 5, 9, 500'000'000), "21:05:10"},
      {At(21, 5, 59, 500'000'000), "21:06:00"},
      {At(21, 59, 59, 700'000'000), "22:00:00"},
      {At(23, 59, 59, 500'000'000), "00:00:00"},
      {At(0, 0, 0, 0), "00:00:00"},
      {At(9, 7, 3, 1), "09:07:03"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeText(c.reading), c.text) << c.text;
}

TEST(IncidentText, WritesTheDateMonthFirstWithLeadingZeros) {
  // The date ignores the fraction: 23:59:59.999999999 stays on 7 March, with no carry into the
  // next day.
  EXPECT_EQ(DateText(ClockReading{1994, 3, 7, 23, 59, 59, 999'999'999}), "03-07-1994");
  EXPECT_EQ(DateText(ClockReading{2026, 12, 31, 0, 0, 0, 0}), "12-31-2026");
}

TEST(IncidentText, ReadsTheClockForEachSentenceThatNeedsIt) {
  MemEnv env;
  env.clock = {ClockReading{1994, 3, 7, 23, 59, 59, 600'000'000},
               ClockReading{1994, 3, 8, 0, 0, 1, 0}};
  EXPECT_EQ(FoundOnDateSentence(env, "JOHN SMITH"),
            "Found JOHN SMITH Trying To Gain A Second Account On 03-07-1994");
  // This sentence takes no Env, so it uses up no reading and the time sentence gets the second
  // one.
  EXPECT_EQ(NumberUsedSentence("555-1234", kLockoutClosing),
            "Using The Phone Number 555-1234 And Added This Account To JOKER.DAT!!");
  EXPECT_EQ(CaughtAtTimeSentence(env, "JOHN SMITH"),
            "Time Was 00:00:01 When JOHN SMITH Was Caught!");
}

}  // namespace
}  // namespace dupward
