// The three sentences that describe a caught duplicate, shared by the callers
// log and the sysop logon screen.  Each reads the clock when it is built.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// "MM-DD-YYYY".
std::string DateText(const ClockReading& reading);

// "HH:MM:SS", rounded to the nearest second, half a second up; 23:59:59.5
// and later give 00:00:00 (the date is read on its own).
std::string TimeText(const ClockReading& reading);

// "Found <name> Trying To Gain A Second Account On <date>".
std::string FoundOnDateSentence(Env& env, std::string_view name);
// "Using The Phone Number <number> <closing>".
std::string NumberUsedSentence(std::string_view number, std::string_view closing);
// "Time Was <time> When <name> Was Caught!".
std::string CaughtAtTimeSentence(Env& env, std::string_view name);

inline constexpr std::string_view kLockoutClosing = "And Added This Account To JOKER.DAT!!";
inline constexpr std::string_view kQuietClosing = "And Sent This Screen To Sysop!!";

}  // namespace dupward
