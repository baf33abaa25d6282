/*
 * Gathers the records to drop into byte ranges, then closes the gaps in place. Every record goes
 * through Add in file order and Finish hands out the ranges; JournalRemoval must then succeed
 * before CompactBehindJournal overwrites anything.
 */
#include "phonedb/record_removal.h"

#include "io/append_intent.h"
#include "io/read_at.h"
#include "phonedb/journal.h"

namespace dupward {

void RemovalBuilder::Add(const Record& record, bool remove) {
  if (remove) {
    if (!stretches_.empty() && stretches_.back().range.end == record.begin) {
      stretches_.back().range.end = record.end;
    } else {
      stretches_.push_back({{record.begin, record.end}, last_kept_role_});
    }
    ++records_;
    return;
  }
  // Taking the middle line out of "a\r", "b\r\n", "\nc" shrinks its range from [2,5) to [2,4),
  // which leaves "a\r\n\nc".
  if (!stretches_.empty() && stretches_.back().range.end == record.begin &&
      stretches_.back().kept_before_role == ByteRole::kLineEnd && !record.text.empty() &&
      RoleAfter(ByteRole::kLineEnd, record.text.front()) == ByteRole::kLineEndFeed) {
    --stretches_.back().range.end;
  }
  last_kept_role_ = record.last_role;
}

Removal RemovalBuilder::Finish() const {
  Removal removal;
  removal.records = records_;
  for (const Stretch& stretch : stretches_) removal.stretches.push_back(stretch.range);
  return removal;
}

void JournalRemoval(Env& env, File& database, const Removal& removal, uint64_t size) {
  WriteJournal(env, database, removal.stretches, size);
  // The rewrite moves the bytes the last entry's intent names.
  VoidIntent(env, database);
}

void CompactBehindJournal(Env& env, File& database, const Removal& removal, uint64_t size) {
  // Needs at least one stretch. With size 10 and stretches [2,4) and [6,8), bytes 4-5 move to 2,
  // bytes 8-9 to 4, and the file is cut to 6.
  uint64_t write = removal.stretches.front().begin;
  uint64_t read = write;
  for (const ByteRange& range : removal.stretches) {
    CopyBytes(database, read, database, write, range.begin - read);
    write += range.begin - read;
    read = range.end;
  }
  CopyBytes(database, read, database, write, size - read);
  write += size - read;
  database.Truncate(write);
  // Stored before the journal goes, or a power cut could leave neither.
  database.Sync();
  VoidJournal(env, database);
}

}  // namespace dupward
