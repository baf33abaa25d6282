/*
 * Turns the result of examining a missing name into a message, naming an absent folder ahead of a
 * lack of permission.
 */
#include "platform/create_failure.h"

namespace dupward {

std::string CreateFailure(const NameInfo& info) {
  if (info.kind != NameInfo::Kind::kMissing) return "";
  if (info.missing_folder.empty() && info.writable) return "";
  std::string failure = "cannot create " + info.full_path;
  if (!info.link_target.empty()) failure += " (a link to " + info.link_target + ")";
  if (!info.missing_folder.empty()) {
    return failure + ": the folder " + info.missing_folder + " does not exist";
  }
  const std::string& file = info.link_target.empty() ? info.full_path : info.link_target;
  const size_t last = file.find_last_of("/\\");
  // Cuts before the last separator, except when it is the first character: "/X" gives "/", not an
  // empty name.
  const std::string folder = last == std::string::npos ? "." : file.substr(0, last + (last == 0));
  return failure + ": no permission to create a file in " + folder;
}

}  // namespace dupward
