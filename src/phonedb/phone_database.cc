#include "phonedb/phone_database.h"

#include <memory>

#include "io/text_file.h"
#include "phonedb/appended_scan.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// A search made before the lock was taken, and the file's stamp before it.
struct EarlySearch {
  FileStamp seen;
  NumberSearch search;
};

// Searches `database` without its lock, where its stamp can tell later
// whether it changed since (File::Stamp).  Only a search that found
// nothing is kept: the one under the lock finds a number again, and where.
// Another node may be appending meanwhile, or may hold a lock that keeps
// readers out: anything that goes wrong here leaves the search to the lock.
std::optional<EarlySearch> SearchBeforeLock(File& database, std::string_view upper_number) {
  const std::optional<FileStamp> seen = database.Stamp();
  if (!seen || seen->size == 0) return std::nullopt;
  try {
    const NumberSearch search = SearchForNumber(database, upper_number);
    if (search.found || !search.ending) return std::nullopt;
    return EarlySearch{*seen, search};
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// The search under the lock: only the bytes appended since the early
// search, where the file's history shows that appends alone changed it.
std::optional<NumberSearch> SearchSince(const EarlySearch& early, LockedDatabase& locked,
                                        std::string_view upper_number) {
  const std::optional<FileStamp> now = locked.file->Stamp();
  if (!now) return std::nullopt;
  if (*now == early.seen) return early.search;
  const std::optional<uint64_t> from = locked.intent->AppendedSince(early.seen, *now);
  if (!from) return std::nullopt;
  return SearchAppended(*locked.file, *from, upper_number);
}

}  // namespace

CallerCheck FindOrRegisterCaller(Env& env, const DropFile& drop, FoundRecord* found,
                                 const JournalReport& journal_report) {
  const std::string upper = UpperCaseAscii(drop.telephone());
  // Opening for reading and writing creates a missing database.
  std::unique_ptr<File> opened = env.Open(kPhoneDatabaseName, OpenMode::kReadWrite);
  const std::optional<EarlySearch> early = SearchBeforeLock(*opened, upper);
  LockedDatabase locked =
      LockDatabase(env, std::move(opened), OpenMode::kReadWrite, journal_report);
  File* const database = locked.file.get();
  std::optional<NumberSearch> search;
  if (early && !locked.settled) search = SearchSince(*early, locked, upper);
  if (!search) {
    database->Seek(0);
    search = SearchForNumber(*database, upper);
  }
  if (search->found) {
    if (found) {
      try {
        found->line = ReadFoundLine(*database, *search);
      } catch (const Failure& failure) {
        found->unread_because = failure.what();
      }
    }
    database->Close();
    return CallerCheck::kFound;
  }
  // The search has read the whole text, so it tells how the text ends.
  LineAppender records(env, *database, *locked.intent,
                       search->ending ? std::optional<TextRead>(TextRead{
                                            *search->ending, search->met_ctrl_z, search->ctrl_z_at})
                                      : std::nullopt);
  records.AddLine({drop.telephone(), " ", drop.caller_name(), " Calling From ", drop.location()});
  records.Commit();
  locked.intent->Close();
  // Termination requests stay held until the record's file is closed.
  database->Close();
  return CallerCheck::kRegistered;
}

}  // namespace dupward
