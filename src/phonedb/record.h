// One line of DUPWARD.DAT, a record, as the door's line reader reads it, with
// where it lies in the file; walking the records and the duplicate test on
// one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/dos_text.h"
#include "platform/env.h"

namespace dupward {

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
// `upper_number` (upper-cased): the same substring test, nothing else.
bool RecordMatches(const Record& record, std::string_view upper_number);

}  // namespace dupward
