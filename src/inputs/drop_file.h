// The BBS's drop file for the caller on line (TRIBBS.SYS): twenty lines, of
// which the program uses five.  The others include the caller's password, so
// nothing but the named fields may ever leave this record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

struct DropFile {
  std::array<std::string, 20> lines;

  // Line `number` as counted in the file, 1..20.
  const std::string& line(int number) const { return lines[static_cast<size_t>(number - 1)]; }

  const std::string& caller_name() const { return line(2); }
  const std::string& telephone() const { return line(8); }
  const std::string& location() const { return line(9); }
  const std::string& port() const { return line(12); }
  const std::string& joker_field() const { return line(19); }
};

// What the console shows, in red after an empty line, when the drop file or
// the phone database cannot be read or written.
inline constexpr std::string_view kDropFileFailureMessage =
    "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!";

// Reads the first twenty lines of the file named `name`.  Throws Failure when
// it cannot be opened, ends before its twentieth line, or its first twenty
// lines cannot be told apart as the BBS wrote them: one holds a LF taken as
// data (one that no line-ending CR comes right before, so a CR right after
// it is data too), or their line ends are of two kinds, CR LF and a bare CR.
// The end of line 20 counts with the others; line 20 may also end with the
// text, without a line end.  Lines after the twentieth do not count.  It is
// also refused when it is another BBS's drop file (inputs/drop_layout.h),
// when line 2, the caller's name, is empty, and when lines 3 and 4 both are:
// each means the fields stand on other lines than TRIBBS.SYS's.  The
// description names the file and the line and what is wrong with it, never
// the line's text.
DropFile ReadDropFile(Env& env, std::string_view name);

}  // namespace dupward
