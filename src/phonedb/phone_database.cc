#include "phonedb/phone_database.h"

#include <memory>

#include "io/text_file.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "platform/failure.h"

namespace dupward {

CallerCheck FindOrRegisterCaller(Env& env, const DropFile& drop, FoundRecord* found,
                                 const JournalReport& journal_report) {
  // Opening for reading and writing creates a missing database.
  const std::unique_ptr<File> database =
      OpenLockedDatabase(env, OpenMode::kReadWrite, journal_report);
  const NumberSearch search = SearchForNumber(*database, UpperCaseAscii(drop.telephone()));
  if (search.found) {
    if (found) {
      try {
        found->line = ReadFoundLine(*database, search);
      } catch (const Failure& failure) {
        found->unread_because = failure.what();
      }
    }
    database->Close();
    return CallerCheck::kFound;
  }
  // The search has read the whole text, so it tells how the text ends.
  LineAppender records(env, *database,
                       search.ending ? std::optional<TextRead>(TextRead{
                                           *search.ending, search.met_ctrl_z, search.ctrl_z_at})
                                     : std::nullopt);
  records.AddLine({drop.telephone(), " ", drop.caller_name(), " Calling From ", drop.location()});
  records.Commit();
  // Termination requests stay held until the record's file is closed.
  database->Close();
  return CallerCheck::kRegistered;
}

}  // namespace dupward
