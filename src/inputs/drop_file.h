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
// it cannot be opened, ends before its twentieth line, or has two of those
// lines joined into one (a CR taken as data, right after a data LF).  A data
// LF with no CR after it stays in its line.
DropFile ReadDropFile(Env& env, std::string_view name);

}  // namespace dupward
