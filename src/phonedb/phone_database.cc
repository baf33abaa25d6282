#include "phonedb/phone_database.h"

#include <memory>

#include "io/text_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"

namespace dupward {

CallerCheck FindOrRegisterCaller(Env& env, const DropFile& drop,
                                 const JournalReport& journal_report) {
  // Opening for reading and writing creates a missing database.
  const std::unique_ptr<File> database =
      OpenLockedDatabase(env, OpenMode::kReadWrite, journal_report);
  const NumberSearch search = SearchForNumber(*database, UpperCaseAscii(drop.telephone()));
  if (search.found) {
    database->Close();
    return CallerCheck::kFound;
  }
  // The search has read the whole text, so it tells how the text ends.
  LineAppender records(env, *database, search.ending);
  records.AddLine({drop.telephone(), " ", drop.caller_name(), " Calling From ", drop.location()});
  records.Commit();
  // Termination requests stay held until the record's file is closed.
  database->Close();
  return CallerCheck::kRegistered;
}

}  // namespace dupward
