/*
 * Turns the findings about a missing name into one line of failure text, blaming an absent folder
 * before a lack of permission.
 */
#include "platform/create_failure.h"

#include "platform/path_parts.h"

namespace dupward {

std::string CreateFailure(const NameInfo& info) {
  if (info.kind != NameInfo::Kind::kMissing) return "";
  if (info.missing_folder.empty() && info.writable) return "";
  std::string failure = "cannot create " + info.full_path;
  if (!info.link_target.empty()) failure += " (a link to " + info.link_target + ")";
  if (!info.missing_folder.empty()) {
    return failure + ": the folder " + info.missing_folder + " does not exist";
  }
  // Creating through a link puts the file where the link points, so the target's folder is named.
  const std::string& file = info.link_target.empty() ? info.full_path : info.link_target;
  return failure + ": no permission to create a file in " + FolderOf(file);
}

}  // namespace dupward
