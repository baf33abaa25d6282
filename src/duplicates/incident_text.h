// The three sentences that describe a caught duplicate, shared by the callers
// log and the sysop logon screen.  Each reads the clock when it is built.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// A caller's text as a file the sysop reads may hold it: every control byte
// (below 0x20, and 0x7F) written as "?", so nothing a caller typed can move
// the cursor, ring the bell or change the terminal of a sysop who shows the
// file with cat or an editor.  Every other byte is kept.
std::string ControlBytesMarked(std::string_view caller_text);

// "MM-DD-YYYY".
std::string DateText(const ClockReading& reading);

// "HH:MM:SS", rounded to the nearest second, half a second up; 23:59:59.5
// and later give 00:00:00 (the date is read on its own).
std::string TimeText(const ClockReading& reading);

// "Found <name> Trying To Gain A Second Account On <date>".  The reading
// of the clock it takes the date from goes to `*reading` when given.
std::string FoundOnDateSentence(Env& env, std::string_view name, ClockReading* reading = nullptr);
// "Using The Phone Number <number> <closing>".
std::string NumberUsedSentence(std::string_view number, std::string_view closing);
// "Time Was <time> When <name> Was Caught!".  The reading of the clock it
// takes the time from goes to `*reading` when given.
std::string CaughtAtTimeSentence(Env& env, std::string_view name, ClockReading* reading = nullptr);

// The readings of the clock that an incident block's sentences were built
// from: the date of the first sentence, the time of the third.
struct IncidentReadings {
  ClockReading date;
  ClockReading time;
};

inline constexpr std::string_view kLockoutClosing = "And Added This Account To JOKER.DAT!!";
inline constexpr std::string_view kQuietClosing = "And Sent This Screen To Sysop!!";

}  // namespace dupward
