// Taking records out of DUPWARD.DAT: the stretches of the file that the
// chosen records fill, and the rewrite in place behind the journal that
// puts the old bytes back when it is cut off (phonedb/journal.h).
#pragma once

#include <cstdint>
#include <vector>

#include "phonedb/journal.h"
#include "phonedb/record.h"
#include "platform/env.h"

namespace dupward {

// The stretches of DUPWARD.DAT to take out for the chosen records, each run
// of neighbouring records as one, in file order.
struct Removal {
  std::vector<ByteRange> stretches;
  size_t records = 0;
};

// Builds a Removal from every record in file order.  A stretch between a
// kept line that ends in a bare CR and a kept line that begins with a LF
// would join the two: the CR would take the LF for its line end.  Such a
// stretch keeps its last byte, the LF that ended the last removed record,
// so both lines read as they did.
class RemovalBuilder {
 public:
  void Add(const Record& record, bool remove);
  Removal Finish() const;

 private:
  struct Stretch {
    ByteRange range;
    // How the kept line right before it ended (kRoleBeforeText: none).
    ByteRole kept_before_role;
  };

  std::vector<Stretch> stretches_;
  ByteRole last_kept_role_ = kRoleBeforeText;
  size_t records_ = 0;
};

// Writes the journal of taking `removal` (at least one record) out of the
// locked `database` of `size` bytes.  Throws Failure, and then nothing of
// DUPWARD.DAT has changed.
void JournalRemoval(Env& env, File& database, const Removal& removal, uint64_t size);

// After JournalRemoval: moves every byte outside the stretches towards the
// start, over the removed ones, cuts the file to what is left, syncs it and
// only then voids the journal, so a power cut leaves one or the other.
// Throws Failure; the journal then still says how to put the old bytes back
// (SettleJournal), unless it was voided already.
void CompactBehindJournal(Env& env, File& database, const Removal& removal, uint64_t size);

}  // namespace dupward
