// The search of DUPWARD.DAT at memory speed.  A large board's database is
// read whole on every call, so the search maps the file (or reads it) in big
// pieces, looks for the number 128 bytes a step, and works out how the lines
// fall only where the number stands.  phone_scan.cc tells how.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "io/text_file.h"
#include "platform/env.h"

namespace dupward {

struct NumberScanResult {
  bool found = false;
  // Index (from 0) of the first line that holds the number, when found.
  uint64_t line = 0;
  // How the text ends, when not found (see NumberSearch below).
  std::optional<TextEnding> ending;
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

struct NumberSearch {
  bool found = false;
  // When no line holds the number, the search has been through the whole
  // text: how it ends, for a record appended after it.  Nothing for a number
  // no line can hold, whose search does not follow the line ends.
  std::optional<TextEnding> ending;
};

// The same search, as the door makes it before it registers a caller.
NumberSearch SearchForNumber(File& file, std::string_view upper_number);

}  // namespace dupward
