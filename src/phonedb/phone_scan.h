// The search of DUPWARD.DAT at memory speed.  A large board's database is
// read whole on every call, so the search reads big blocks and passes over
// clean stretches of ordinary records many bytes at a time, stepping through
// the exact line rules only around the bytes that make them matter.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/env.h"

namespace dupward {

struct NumberScanResult {
  bool found = false;
  // Index (from 0) of the first line that holds the number, when found.
  uint64_t line = 0;
};

// Reads the DOS text file `file` from its start and finds the first line
// whose upper-case form (a..z folded to A..Z) contains `upper_number`.  The
// answer is exactly that of reading the file with LineReader and testing each
// line, cut to kMaxLineLength bytes, with LineHoldsNumber: same lines, same
// first match.  Memory stays bounded whatever the file holds.  The file stays
// open, positioned anywhere.  Throws Failure when it cannot be read.
NumberScanResult ScanForNumber(File& file, std::string_view upper_number);

// The same search, giving only whether some line holds the number; a little
// faster, as it need not keep count of the lines.
bool FileHoldsNumber(File& file, std::string_view upper_number);

}  // namespace dupward
