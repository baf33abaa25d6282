/*
 * Swaps in a new version of a file by writing a temporary sibling first, so the old name is
 * touched only by the final rename.
 */
#include "io/replace_file.h"

#include <memory>

#include "platform/failure.h"
#include "platform/path_parts.h"

namespace dupward {

std::string WithExtension(std::string_view name, std::string_view extension) {
  const std::string_view last = LastPart(name);
  // Searching the last part alone keeps folder dots out of it: "A.B\FILE" gains an extension and
  // its folder stays unchanged.
  const size_t dot = last.find('.');
  std::string renamed(name.substr(
      0, name.size() - last.size() + (dot == std::string_view::npos ? last.size() : dot)));
  renamed += '.';
  renamed += extension;
  return renamed;
}

void ReplaceFile(Env& env, std::string_view name, const std::function<void(File&)>& write) {
  const std::string temporary = TemporaryName(name);
  env.Remove(temporary);
  try {
    const std::unique_ptr<File> file = env.Open(temporary, OpenMode::kReadWrite);
    write(*file);
    // Contents must be stored before the rename makes them reachable under `name`.
    file->Sync();
    file->Close();
    env.RenameOver(temporary, name);
  } catch (const Failure&) {
    // The handle is closed by now, which Windows needs before a removal.
    try {
      env.Remove(temporary);
    } catch (const Failure&) {
    }
    throw;
  }
}

}  // namespace dupward
