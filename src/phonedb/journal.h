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
// nodes that share the file through symbolic links of their own all find it
// there.  A file with several hard links has no one place, so --forget
// leaves such a file alone (JournalCannotServe).
//
// A journal is bound to the file and the rewrite it was made for: it keeps
// the file's number on its volume (FileIdentity::number), a checksum of the
// bytes before the first one to change, and the stretches the rewrite takes
// out, so a run can tell every state a cut-off rewrite (or a cut-off roll
// back) leaves: each byte from the first kept one on holds its old value,
// its value after the rewrite, or a zero the disk never wrote, and the
// length lies between the two.  Any other file (replaced, edited by hand,
// deleted and made again) is left as it is, and the journal is set aside
// as DUPWARD.JNX for the sysop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/append_intent.h"
#include "platform/env.h"

namespace dupward {

struct ByteRange {
  uint64_t begin;
  uint64_t end;
};

// What a run that took DUPWARD.DAT's lock did about a journal it found.
struct JournalSettled {
  std::string journal;  // its name
  // True: DUPWARD.DAT has its bytes from before the rewrite again.  False:
  // the journal did not check out, or was not made for DUPWARD.DAT as it
  // is, and it was set aside without being acted on.
  bool rolled_back = false;
  uint64_t size = 0;      // rolled back: the size DUPWARD.DAT has again
  uint64_t from = 0;      // rolled back: the first byte put back
  std::string why;        // not rolled back: what did not check out
  std::string set_aside;  // not rolled back: the name it has now
};

// Told what was done about a journal, for the run log and the sysop.
using JournalReport = std::function<void(const JournalSettled&)>;

// The DOS name of the journal of `database`, DUPWARD.DAT open: DUPWARD.JNL
// beside the file DUPWARD.DAT really is.
std::string JournalName(File& database);
// Where a journal that is not acted on goes: DUPWARD.JNX beside it.
std::string SetAsideName(File& database);

// Why a journal of `database` could not be found by every node that
// shares it, so that --forget must not rewrite it: it has several hard
// links (the system names none but the one it was opened by).  Empty when
// it can be.
std::string JournalCannotServe(File& database);

// Opens DUPWARD.DAT as `mode` says (kReadWrite creates it when missing),
// takes its lock, and settles a journal that is there (SettleJournal)
// before anything reads the file, which is then positioned at its start.
// An empty DUPWARD.DAT (just created, by this run or another) has its name
// stored (Env::SyncFolder) before anything is appended to it, and a
// DUPWARD.$$$ that a cut-off --forget left is removed;
// `report`, when given, is told of the journal.  A
// journal that cannot be settled fails the open, so no run goes on with a
// file that may be half rewritten.  Throws Failure.
// `intent` is the file's IntentNote, read, for an entry appended under the
// same lock; `settled` tells that something was put back or removed (a
// journal, a torn entry, a stray DUPWARD.$$$).
struct LockedDatabase {
  std::unique_ptr<File> file;
  std::unique_ptr<IntentNote> intent;
  bool settled = false;
};
LockedDatabase OpenLockedDatabase(Env& env, OpenMode mode, const JournalReport& report = {});

// The same for `database`, DUPWARD.DAT opened as `mode` says.
LockedDatabase LockDatabase(Env& env, std::unique_ptr<File> database, OpenMode mode,
                            const JournalReport& report = {});

// When DUPWARD.DAT has a journal: checks it whole (its header, its length,
// its bytes) and made for `database` as it is (see above), puts its bytes
// back into `database` (open for writing, this process holding its lock),
// cuts the file to its old length, syncs it, and then voids the journal; a
// journal that does not check out is set aside (renamed SetAsideName,
// stored) and `database` left untouched.  Nothing when there is no
// journal.  Throws Failure when it cannot be done, and the journal then
// stays for the next run.
std::optional<JournalSettled> SettleJournal(Env& env, File& database);

// Before --forget takes `stretches` (in file order, at least one) out of
// `database` (its lock held, its size `size`): writes the journal of its
// bytes from the first stretch on.  It is stored under its name when this
// returns.  Throws Failure, with nothing left behind.
void WriteJournal(Env& env, File& database, const std::vector<ByteRange>& stretches, uint64_t size);

// Once the rewritten file is whole and synced: voids the journal, in one
// step that is stored when it returns, and removes it.  Throws Failure when
// it cannot be voided; the journal is then still whole.
void VoidJournal(Env& env, File& database);

}  // namespace dupward
