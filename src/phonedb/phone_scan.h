// The search of DUPWARD.DAT at memory speed.  A large board's database is
// read whole on every call, so the search maps the file (or reads it) in big
// pieces, looks for the number 128 bytes a step, and works out how the lines
// fall only where the number stands.  phone_scan.cc tells how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "io/dos_text.h"
#include "platform/env.h"

namespace dupward {

struct NumberSearch {
  bool found = false;
  // When found: where a byte of the first line that holds the number stands,
  // as a position in the file's text (its bytes before the first Ctrl-Z,
  // NULs left out).  ReadFoundLine (phonedb/found_line.h) reads that line.
  uint64_t found_at = 0;
  // When no line holds the number, the search has been through the whole
  // text: how it ends, for a record appended after it.  Nothing for a number
  // no line can hold, whose search does not follow the line ends.
  std::optional<TextEnding> ending;
  // With `ending`: a Ctrl-Z ended the text (else it ran to the end of the
  // file, which then holds none).
  bool met_ctrl_z = true;
  // With `met_ctrl_z`: the file offset of that Ctrl-Z, the file's first.
  std::optional<uint64_t> ctrl_z_at;
};

// The file is mapped a window of this size at a time where it can be (the
// search then reads the system's cache of the file without a copy).  One
// window is mapped at a time, so memory stays small; two of the system's
// large pages to a window keep the mapping work small.
inline constexpr size_t kScanWindowSize = 2 * kMapWindowAlignment;
// The most read between two windows after a run of slow ones (a window is
// slow to map where the system holds the file in small pages).  Each slow
// window costs about twice what reading it would, so on a file held in
// small pages throughout (one just written) the windows tried again must be
// few: one in 64 costs under 2 % more than reading only (one in 16 cost
// 1 to 2 ms a gigabyte more).
inline constexpr uint64_t kLongestReadStretch = 64 * kScanWindowSize;

// Reads the DOS text file `file` from its start and finds the first line
// whose upper-case form (UpperCaseAscii) contains `upper_number`.  The answer
// is exactly that of reading the file with LineReader and testing each line,
// cut to kMaxLineLength bytes, with LineHoldsNumber: same lines, same first
// match.  Memory stays bounded whatever the file holds.  The file stays
// open, positioned anywhere.  Throws Failure when it cannot be read.
NumberSearch SearchForNumber(File& file, std::string_view upper_number);

namespace scan {

struct Kernels;  // phonedb/scan_kernels.h

// SearchForNumber with the loops chosen (the tests run it with each).
NumberSearch SearchForNumberWith(const Kernels& kernels, File& file, std::string_view upper_number);

}  // namespace scan

}  // namespace dupward
