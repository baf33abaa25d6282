// DOS file names: which names can be used at all, and how a name splits into
// the directories and file it passes through.  Pure text work, no system
// calls, shared by every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dupward {

// True when `name` may be used as a file name: not empty, no control
// character, none of * ? " + , ; < = > [ ] |, and no colon except right
// after a leading drive letter.
bool IsUsableDosName(std::string_view name);

// The position of the first byte that makes `name` unusable as above, or
// nothing when every byte may stand where it does (an empty name is still
// unusable).
std::optional<size_t> FindUnusableByte(std::string_view name);

struct DosPath {
  // The drive letter that was dropped, as written; 0 when there was none.
  char drive = 0;
  // The name began at the root of its drive ("\BBS" or "C:\BBS").
  bool from_root = false;
  // The directories and the final name, in order; never empty strings.
  std::vector<std::string> components;
  // The name ended in a separator, so it can only name a directory.
  bool names_directory = false;
};

// Splits a usable name: drops a leading drive letter and colon, and treats
// both "\" and "/" as separators.  Returns nothing for an unusable name.
std::optional<DosPath> ParseDosName(std::string_view name);

// Where a DOS name goes, a path of the system itself may stand, taken as it
// is: this prefix and the path, as Windows spells a path it must not parse
// ("\\?\C:\BBS\A+B\DUPWARD.DAT").  Only File::RealName gives such
// names, for a file whose real path no DOS name can spell, so that what
// belongs beside it goes there all the same.
inline constexpr std::string_view kVerbatimPrefix = "\\\\?\\";
// The path a verbatim name stands for (all after the prefix); nothing for
// any other name.
std::optional<std::string_view> VerbatimPath(std::string_view name);

// ASCII-only case-insensitive equality, the way DOS compares names.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace dupward
