#include "platform/dos_name.h"

namespace dupward {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

}  // namespace

bool IsUsableDosName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20) return false;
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
        return false;
      case ':':
        if (i != 1 || !IsAsciiLetter(name[0])) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<DosPath> ParseDosName(std::string_view name) {
  if (!IsUsableDosName(name)) return std::nullopt;
  if (HasDrive(name)) name.remove_prefix(2);
  DosPath path;
  if (name.empty()) {
    // "C:" alone is the current directory of the drive.
    path.names_directory = true;
    return path;
  }
  path.from_root = name.front() == '\\' || name.front() == '/';
  path.names_directory = name.back() == '\\' || name.back() == '/';
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (end > start) path.components.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  if (path.components.empty()) path.names_directory = true;
  return path;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace dupward
