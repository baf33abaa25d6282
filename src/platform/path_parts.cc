#include "platform/path_parts.h"

namespace dupward {

std::string FolderOf(std::string_view path, const char* separators) {
  const size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) return ".";
  return std::string(last == 0 ? path.substr(0, 1) : path.substr(0, last));
}

std::string_view LastPart(std::string_view path, const char* separators) {
  const size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace dupward
