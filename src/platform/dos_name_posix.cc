// DOS names on a POSIX file tree: the drive letter is dropped, both slashes
// separate directories, and a name that does not exist under its exact
// spelling is found case-insensitively, as DOS would find it.
#include "platform/dos_name_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The entry of `directory` that equals `name` ignoring ASCII case; the
// smallest such spelling when there are several, so the choice is stable.
std::optional<std::string> FindIgnoringCase(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (EqualIgnoringAsciiCase(candidate, name) && (!found || candidate < *found)) {
      found = std::string(candidate);
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string MapDosName(std::string_view name) {
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) throw Failure("unusable file name \"" + std::string(name) + "\"");
  if (dos->names_directory) throw Failure("\"" + std::string(name) + "\" names a directory");
  std::string path = dos->from_root ? "/" : "";
  for (const std::string& component : dos->components) {
    std::string exact = path + component;
    if (component != "." && component != ".." && !Exists(exact)) {
      if (std::optional<std::string> spelled = FindIgnoringCase(path, component)) {
        exact = path + *spelled;
      }
    }
    path = exact + "/";
  }
  path.pop_back();
  return path;
}

}  // namespace dupward
