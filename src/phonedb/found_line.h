// The line of DUPWARD.DAT that a search found the caller's number in, for a
// caller that names it (its line number and text).
#pragma once

#include <cstdint>
#include <string>

#include "phonedb/phone_scan.h"
#include "phonedb/record.h"
#include "platform/env.h"

namespace dupward {

// The first line of `file` that holds the number, which `search` (a
// SearchForNumber of the same file, unchanged since, that found it) located.
// A search counts no lines, so it costs nothing until a caller asks, and a
// search that finds nothing never needs it.  This reads the file a second
// time from its start to the place, counting line ends on the way (at about
// the speed of the search itself on ordinary records; found_line.cc tells
// how), then reads that one line with LineReader.  Throws Failure when the
// file cannot be read or its text ends before the place.
Record ReadFoundLine(File& file, const NumberSearch& search);

}  // namespace dupward
