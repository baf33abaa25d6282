/*
 * Lays out one finding as a single line and passes it to Say.
 */
#include "sysop/check_report.h"

#include <string>

#include "sysop/output.h"

namespace dupward {

void CheckReport::Line(std::string_view tag, std::string_view subject, std::string_view text) {
  std::string line(tag);
  // Subjects line up at column six: "ok" gains four spaces, "note" two; a longer tag would be cut.
  line.resize(6, ' ');
  line += subject;
  line += ": ";
  line += text;
  Say(env_, line);
}

}  // namespace dupward
