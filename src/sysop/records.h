// The sysop's view of DUPWARD.DAT: its records as the door reads them, with
// where each lies in the file, and the two commands that look numbers up and
// take them out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/dos_text.h"
#include "platform/env.h"

namespace dupward {

// One line of DUPWARD.DAT as the door's line reader reads it.
struct Record {
  uint64_t line = 0;   // from 1
  uint64_t begin = 0;  // its bytes in the file, line end included
  uint64_t end = 0;
  std::string text;  // cut to kMaxLineLength, as the door sees it
  bool cut = false;  // the line was longer than that
  // The role of its last byte (LineReader::LastRole): how it ended.
  ByteRole last_role = kRoleBeforeText;
};

// Calls `visit` with every line of `file`, from its start up to its end or
// its first Ctrl-Z.  Throws Failure when the file cannot be read.
void ForEachRecord(File& file, const std::function<void(const Record&)>& visit);

// True when the door would take `record` for a caller whose number is
// `number`: the same upper-cased substring test, nothing else.
bool RecordMatches(const Record& record, std::string_view upper_number);

// dupward --find NUMBER: prints every record of DUPWARD.DAT that NUMBER
// matches, with its line number.  Returns 0 when it listed them, none
// matching included, and 1 when the file is missing or cannot be read.
int FindRecords(Env& env, std::string_view number);

// dupward --forget NUMBER: removes exactly the records --find lists, under
// the lock the door takes on DUPWARD.DAT.  First writes a copy of the file
// as a new DUPWARD.BAK that replaces the old one whole (io/replace_file.h),
// then rewrites DUPWARD.DAT in place (the same file, so nodes waiting for
// its lock append to the result) behind its journal (phonedb/journal.h),
// keeping every other byte; a failure puts the old bytes back.  Refuses an
// empty NUMBER, which would match every record, and a DUPWARD.BAK that is
// DUPWARD.DAT itself.  Prints what it removed, and logs it in the run log.
// Returns 0 when it removed records or none matched, 1 when nothing could
// be removed.
int ForgetRecords(Env& env, std::string_view number);

inline constexpr char kBackupName[] = "DUPWARD.BAK";

}  // namespace dupward
