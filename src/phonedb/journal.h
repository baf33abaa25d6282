// DUPWARD.DAT is rewritten in place only when --forget takes records out,
// and then behind a rollback journal, as SQLite keeps one: before the first
// byte of the file changes, the journal holds the file's length and its
// bytes from the first one to change on, and is stored under its name; it
// is voided once the rewritten file is whole and stored.  Every run that
// takes DUPWARD.DAT's lock first puts back what a journal it finds holds,
// so a rewrite that was cut off at any moment (the program killed, the power
// gone) leaves the file either as it was or as the rewrite would have left
// it, and no node ever reads or appends to it half rewritten.
//
// The journal lies beside the file DUPWARD.DAT really is (File::RealName):
// nodes that share the file through links of their own all find it there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/env.h"

namespace dupward {

// What a run that took DUPWARD.DAT's lock did about a journal it found.
struct JournalSettled {
  std::string journal;  // its name
  // True: DUPWARD.DAT has its bytes from before the rewrite again.  False:
  // the journal did not check out (it was never whole, so the rewrite it was
  // for never began), and it was removed without being acted on.
  bool rolled_back = false;
  uint64_t size = 0;  // rolled back: the size DUPWARD.DAT has again
  uint64_t from = 0;  // rolled back: the first byte put back
  std::string why;    // not rolled back: what did not check out
};

// Told what was done about a journal, for the run log and the sysop.
using JournalReport = std::function<void(const JournalSettled&)>;

// The DOS name of the journal of `database`, DUPWARD.DAT open: DUPWARD.JNL
// beside the file DUPWARD.DAT really is.
std::string JournalName(File& database);

// Opens DUPWARD.DAT as `mode` says (kReadWrite creates it when missing),
// takes its lock, and settles a journal that is there (SettleJournal)
// before anything reads the file, which is then positioned at its start;
// `report`, when given, is told of the journal.  A
// journal that cannot be settled fails the open, so no run goes on with a
// file that may be half rewritten.  Throws Failure.
std::unique_ptr<File> OpenLockedDatabase(Env& env, OpenMode mode, const JournalReport& report = {});

// When DUPWARD.DAT has a journal: checks it whole (its header, its length,
// its bytes), puts its bytes back into `database` (open for writing, this
// process holding its lock), cuts the file to its old length, syncs it, and
// then voids the journal; a journal that does not check out is removed
// untouched.  Nothing when there is no journal.  Throws Failure when it
// cannot be done, and the journal then stays for the next run.
std::optional<JournalSettled> SettleJournal(Env& env, File& database);

// Before --forget changes the bytes of `database` (its lock held, its size
// `size`) from `from` on: writes the journal of them.  It is stored under
// its name when this returns.  Throws Failure, with nothing left behind.
void WriteJournal(Env& env, File& database, uint64_t from, uint64_t size);

// Once the rewritten file is whole and synced: voids the journal, in one
// step that is stored when it returns, and removes it.  Throws Failure when
// it cannot be voided; the journal is then still whole.
void VoidJournal(Env& env, File& database);

}  // namespace dupward
