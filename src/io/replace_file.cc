/*
 * Puts a complete, synced file in the place of a named one by way of a temporary file whose name
 * differs in the extension.
 */
#include "io/replace_file.h"

#include <memory>

#include "platform/failure.h"

namespace dupward {

std::string WithExtension(std::string_view name, std::string_view extension) {
  const size_t folder_end = name.find_last_of("\\/:");
  const size_t base = folder_end == std::string_view::npos ? 0 : folder_end + 1;
  // Searching from the last part leaves dots in folder names alone: "A.B\C" with "JNL" gives
  // "A.B\C.JNL".
  const size_t dot = name.find('.', base);
  std::string renamed(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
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
    // Synced before the rename, so that the name never comes to stand for bytes not yet stored.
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
