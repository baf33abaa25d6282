// The search of DUPWARD.DAT at memory speed.  A large board's database is
// read whole on every call, so the search maps the file (or reads it) in big
// pieces, looks for the number 128 bytes a step, and works out how the lines
// fall only where the number stands.  phone_scan.cc tells how.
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

// The same search, giving only whether some line holds the number (the
// line's number takes a second reading).
bool FileHoldsNumber(File& file, std::string_view upper_number);

}  // namespace dupward
