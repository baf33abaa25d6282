/*
 * Turns drop-file fields into entries for two files: each function fills a LineAppender of its own
 * and ends with Close, so the two appends are separate and one can succeed without the other.
 */
#include "duplicates/joker_list.h"

#include <string>

#include "duplicates/incident_text.h"
#include "io/text_file.h"

namespace dupward {

void AddJoker(Env& env, std::string_view name, const DropFile& drop) {
  LineAppender joker_list(env, name);
  joker_list.AddLine({drop.caller_name()});
  joker_list.AddLine({drop.joker_field()});
  joker_list.Close();
}

IncidentReadings LogIncident(Env& env, std::string_view name, const DropFile& drop) {
  // 47 is the width of the title line below: 11 characters of border, 25 of title, 11 of border.
  const std::string stars(47, '*');
  // The joker list keeps the caller's bytes, which the BBS matches; the log
  // is only read, by the sysop.
  const std::string caller = ControlBytesMarked(drop.caller_name());
  const std::string telephone = ControlBytesMarked(drop.telephone());
  const std::string rule(79, '-');
  LineAppender log(env, name);
  log.AddLine({stars});
  log.AddLine({"* - - - - -DupWard V2.0 By Quillavon- - - - - *"});
  log.AddLine({stars});
  log.AddLine({rule});
  IncidentReadings readings;
  // The clock is read here and again for the time sentence, so the two readings can fall on either
  // side of midnight.
  log.AddLine({FoundOnDateSentence(env, caller, &readings.date)});
  log.AddLine({NumberUsedSentence(telephone, kLockoutClosing)});
  log.AddLine({CaughtAtTimeSentence(env, caller, &readings.time)});
  log.AddLine({rule});
  log.Close();
  return readings;
}

}  // namespace dupward
