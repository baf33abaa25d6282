// DUPWARD.DAT with records of every shape the door reads, for the tests of
// walking, finding and removing records.
#pragma once

#include <string>

namespace dupward {

using namespace std::string_literals;

// Records of every shape the door reads: CR LF, a bare CR, NULs, a record
// whose number sits in the name, a LF inside a record, an empty line, a
// last line without line end, and bytes hidden behind a Ctrl-Z.
inline const std::string kDatabase =
    "555-1234 JOHN SMITH Calling From Springfield, IL\r\n"  // line 1
    "555-9876 RITA MONROE Calling From Boise, ID\r"         // line 2
    "555-12\0"
    "34 NUL IN THE NUMBER Calling From X\r\n"s              // line 3
    "555-4321 CALLS 555-1234X Calling From Mobile, AL\r\n"  // line 4
    "\r\n"                                                  // line 5
    "555-0000 A\nB Calling From Dayton, OH\r\n"             // line 6
    "555-2222 last line, no end 555-1234"                   // line 7
    "\x1a"
    "555-1234 HIDDEN\r\n"s;

}  // namespace dupward
