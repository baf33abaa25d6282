// The drop files other kinds of BBS write for their doors.  Boards often
// write one of these beside TRIBBS.SYS, or instead of it, and a sysop may
// name it in DUPWARD.CFG: its lines then stand for other things (a DOOR.SYS
// has the port on line 1 and the speed on line 2), so the caller's "name"
// and "number" would be whatever those lines hold.  Such a file is known by
// its name, or by what stands on its first lines where no TRIBBS.SYS holds
// anything like it, and is refused before any of its lines is used.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dupward {

// Another BBS's drop file, and how it was known.
struct OtherDropLayout {
  std::string_view layout;  // "DOOR.SYS", "DORINFO1.DEF", ...
  // What the file is known by: "its name", or the lines that show it,
  // such as "its line 1, which names a serial port as DOOR.SYS does".
  std::string known_by;
};

// The layout the file named `name` has by its name (the part after the last
// folder), when it is one of another kind of BBS.  DOS names ignore case.
std::optional<OtherDropLayout> OtherLayoutByName(std::string_view name);

// The layout the first lines of a drop file show, `lines` being all of them
// that there are up to the twentieth, when they are another BBS's.  A file of
// twenty lines or more is taken for another's only by a line 1 that no
// TRIBBS.SYS has: a DOOR.SYS's "COM0:" to "COM8:".  A shorter one, which the
// door refuses anyway, is only named by the shape of its lines.
std::optional<OtherDropLayout> OtherLayoutByLines(std::span<const std::string> lines);

// The refusal of `name` for being `other`, with what to set in the BBS.
std::string OtherLayoutRefusal(std::string_view name, const OtherDropLayout& other);

}  // namespace dupward
