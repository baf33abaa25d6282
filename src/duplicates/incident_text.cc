/*
 * Builds the text of an incident block from clock readings and caller strings: the two
 * clock-reading sentences format one `env.Now()` each and can hand that same reading back.
 */
#include "duplicates/incident_text.h"

#include <cstdio>

namespace dupward {
namespace {

std::string TwoDigits(int value) {
  // The width of 2 is a minimum, so a longer value is not cut; 16 bytes hold any 32-bit int with
  // its sign.
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string ControlBytesMarked(std::string_view caller_text) {
  std::string safe(caller_text);
  for (char& c : safe) {
    // Where char is signed, bytes from 0x80 up would compare as negative, hence below 0x20, and be
    // marked too.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return safe;
}

std::string DateText(const ClockReading& reading) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", reading.year);
  return TwoDigits(reading.month) + "-" + TwoDigits(reading.day) + "-" + year;
}

std::string TimeText(const ClockReading& reading) {
  // Rounding on the total lets the carry pass through minutes and hours: 10:59:59.6 is 39599, then
  // 39600, giving 11:00:00.
  int seconds = reading.hour * 3600 + reading.minute * 60 + reading.second;
  if (reading.nanosecond >= 500'000'000) ++seconds;
  seconds %= 24 * 3600;
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

std::string FoundOnDateSentence(Env& env, std::string_view name, ClockReading* reading) {
  const ClockReading now = env.Now();
  if (reading) *reading = now;
  std::string sentence = "Found ";
  sentence += name;
  sentence += " Trying To Gain A Second Account On ";
  sentence += DateText(now);
  return sentence;
}

std::string NumberUsedSentence(std::string_view number, std::string_view closing) {
  std::string sentence = "Using The Phone Number ";
  sentence += number;
  sentence += " ";
  sentence += closing;
  return sentence;
}

std::string CaughtAtTimeSentence(Env& env, std::string_view name, ClockReading* reading) {
  const ClockReading now = env.Now();
  // This reading keeps its nanoseconds, so it can differ from the rounded time in the sentence by
  // up to half a second.
  if (reading) *reading = now;
  std::string sentence = "Time Was ";
  sentence += TimeText(now);
  sentence += " When ";
  sentence += name;
  sentence += " Was Caught!";
  return sentence;
}

}  // namespace dupward
