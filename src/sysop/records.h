// The sysop's two commands on DUPWARD.DAT's records (phonedb/record.h): one
// looks numbers up, the other takes them out.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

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
