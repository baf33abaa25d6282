// DOS names on a POSIX file tree: the drive letter is dropped, both slashes
// separate directories, and a name that does not exist under its exact
// spelling is found case-insensitively, as DOS would find it.
#include "platform/dos_name_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The entries of `directory` that equal `name` ignoring ASCII case, sorted.
std::vector<std::string> FindIgnoringCase(const std::string& directory, const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate(entry->d_name);
    if (EqualIgnoringAsciiCase(candidate, name)) found.emplace_back(candidate);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// "a", "b" and "c" for the failure text.
std::string Listed(const std::vector<std::string>& spellings) {
  std::string list;
  for (size_t i = 0; i < spellings.size(); ++i) {
    if (i > 0) list += i + 1 == spellings.size() ? " and " : ", ";
    list += "\"" + spellings[i] + "\"";
  }
  return list;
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
      const std::vector<std::string> spellings = FindIgnoringCase(path, component);
      if (spellings.size() > 1) {
        // DOS would know one file by this name; here several differ only in
        // case, and taking any of them could read a stale file or lock out
        // the wrong caller.
        throw Failure("\"" + std::string(name) + "\" could mean " + Listed(spellings) + " in " +
                      (path.empty() ? std::string(".") : path) + ": no file is spelt \"" +
                      component + "\" exactly");
      }
      if (spellings.size() == 1) exact = path + spellings.front();
    }
    path = exact + "/";
  }
  path.pop_back();
  return path;
}

}  // namespace dupward
