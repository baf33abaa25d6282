/*
 * Checks DOS names byte by byte and splits usable ones into components. Parsing begins with the
 * usability check, so the splitting can rely on a colon standing only after a drive letter.
 * Verbatim paths are recognised separately; their prefix holds a '?', so the parser refuses them.
 */
#include "platform/dos_name.h"

#include "platform/ascii.h"

namespace dupward {
namespace {

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

}  // namespace

bool IsUsableDosName(std::string_view name) { return !name.empty() && !FindUnusableByte(name); }

std::optional<size_t> FindUnusableByte(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up cannot turn negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20) return i;
    switch (name[i]) {
      case '*':
      case '?':
      case '"':
      case '+':
      case ',':
      case ';':
      case '<':
      case '=':
      case '>':
      case '[':
      case ']':
      case '|':
        return i;
      case ':':
        if (i != 1 || !IsAsciiLetter(name[0])) return i;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<DosPath> ParseDosName(std::string_view name) {
  if (!IsUsableDosName(name)) return std::nullopt;
  DosPath path;
  if (HasDrive(name)) {
    path.drive = name[0];
    name.remove_prefix(2);
  }
  if (name.empty()) {
    // "C:" alone is the current directory of the drive.
    path.names_directory = true;
    return path;
  }
  // Looked at after the drive is dropped: "C:\BBS" starts at the root, "C:BBS" does not.
  path.from_root = name.front() == '\\' || name.front() == '/';
  path.names_directory = name.back() == '\\' || name.back() == '/';
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    // Empty pieces are skipped, so leading, doubled and trailing separators add no component:
    // "\BBS\\A\" gives BBS and A.
    if (end > start) path.components.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  if (path.components.empty()) path.names_directory = true;
  return path;
}

std::optional<std::string_view> VerbatimPath(std::string_view name) {
  // The prefix with nothing after it is not a verbatim name.
  if (!name.starts_with(kVerbatimPrefix) || name.size() == kVerbatimPrefix.size()) {
    return std::nullopt;
  }
  return name.substr(kVerbatimPrefix.size());
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace dupward
