#include "duplicates/joker_list.h"

#include <string>

#include "duplicates/incident_text.h"
#include "io/text_file.h"

namespace dupward {

void AddJoker(Env& env, std::string_view name, const DropFile& drop) {
  LineAppender joker_list(env, name);
  joker_list.WriteLine({drop.caller_name()});
  joker_list.WriteLine({drop.joker_field()});
  joker_list.Close();
}

void LogIncident(Env& env, std::string_view name, const DropFile& drop) {
  const std::string stars(47, '*');
  const std::string rule(79, '-');
  LineAppender log(env, name);
  log.WriteLine({stars});
  log.WriteLine({"* - - - - -DupWard V2.0 By Quillavon- - - - - *"});
  log.WriteLine({stars});
  log.WriteLine({rule});
  log.WriteLine({IncidentSentence1(env, drop.caller_name())});
  log.WriteLine({IncidentSentence2(drop.telephone(), kLockoutClosing)});
  log.WriteLine({IncidentSentence3(env, drop.caller_name())});
  log.WriteLine({rule});
  log.Close();
}

}  // namespace dupward
