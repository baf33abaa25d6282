// What the program's LineReader reads, in the terms of the reference
// (text_reference.h), so the two can be compared line for line.
#pragma once

#include <string>

#include "io/text_file.h"
#include "text_reference.h"

namespace dupward {

// Reads the next line, which must be there.
inline reference::Line ReadLineAsReference(LineReader& reader) {
  reference::Line line;
  line.text = reader.ReadLine();
  line.data_feed = reader.LastLineHeldDataFeed();
  line.cut = reader.LineWasCut();
  // (Byte by byte: GCC 12 warns wrongly about assigning the literals here.)
  const ByteRole end = reader.LastRole();
  if (end == ByteRole::kLineEnd || end == ByteRole::kLineEndFeed) line.ending.push_back('\r');
  if (end == ByteRole::kLineEndFeed) line.ending.push_back('\n');
  return line;
}

}  // namespace dupward
