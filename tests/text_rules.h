// The DOS line rules taken straight, byte by byte, as a reference for the
// fast code that must give the same answers.
#pragma once

#include <string_view>

#include "io/text_file.h"

namespace dupward {

// How a reader takes the end of a file holding `bytes`: its text ends at
// the first Ctrl-Z, NULs are not there, a CR ends a line unless it comes
// right after a data LF, and a LF right after a line-ending CR belongs to it.
inline TextEnding EndingByTheRules(std::string_view bytes) {
  bool inside = false;
  bool after_data_line_feed = false;
  bool after_line_end = false;
  for (const char c : bytes.substr(0, bytes.find('\x1a'))) {
    if (c == '\0') continue;
    if (after_line_end) {
      after_line_end = false;
      if (c == '\n') continue;
    }
    if (c == '\r' && !after_data_line_feed) {
      inside = false;
      after_line_end = true;
      continue;
    }
    inside = true;
    after_data_line_feed = c == '\n';
  }
  if (!inside) return TextEnding::kLineEnded;
  return after_data_line_feed ? TextEnding::kAfterDataLineFeed : TextEnding::kInsideLine;
}

}  // namespace dupward
