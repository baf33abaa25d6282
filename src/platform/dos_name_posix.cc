// DOS names on a POSIX file tree: the drive letter is dropped, both slashes
// separate directories, and a name that does not exist under its exact
// spelling is found case-insensitively, as DOS would find it.
#include "platform/dos_name_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {
namespace {

bool Exists(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

// A directory stream that is closed on every path.
class Directory {
 public:
  explicit Directory(const std::string& path)
      : dir_(::opendir(path.empty() ? "." : path.c_str())) {}
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  // The next entry's name; nullptr after the last, or when the directory
  // could not be opened.
  const char* Next() {
    if (dir_ == nullptr) return nullptr;
    const dirent* entry = ::readdir(dir_);
    return entry == nullptr ? nullptr : entry->d_name;
  }

 private:
  DIR* dir_;
};

// The entries of `directory` ("" for the current one) that equal `name`
// ignoring ASCII case, sorted.
std::vector<std::string> SpellingsOf(const std::string& directory, const std::string& name) {
  std::vector<std::string> found;
  Directory dir(directory);
  while (const char* entry = dir.Next()) {
    const std::string_view candidate(entry);
    if (candidate != "." && candidate != ".." && EqualIgnoringAsciiCase(candidate, name)) {
      found.emplace_back(candidate);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// `text` in double quotes.  (Built by appending: GCC 12 warns wrongly about
// some chains of string concatenation.)
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// "a", "b" and "c" for the failure text.
std::string Listed(const std::vector<std::string>& spellings) {
  std::string list;
  for (size_t i = 0; i < spellings.size(); ++i) {
    if (i > 0) list += i + 1 == spellings.size() ? " and " : ", ";
    list += Quoted(spellings[i]);
  }
  return list;
}

}  // namespace

DosNameLookup LookUpDosName(std::string_view name, bool list_variants) {
  DosNameLookup lookup;
  if (const std::optional<std::string_view> path = VerbatimPath(name)) {
    lookup.path = std::string(*path);
    return lookup;
  }
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) {
    lookup.failure = "unusable file name " + Quoted(name);
    return lookup;
  }
  if (dos->names_directory) {
    lookup.failure = Quoted(name) + " names a directory";
    if (!list_variants) return lookup;
  }
  std::string path = dos->from_root ? "/" : "";
  for (const std::string& component : dos->components) {
    std::string exact = path + component;
    lookup.found = false;
    if (component != "." && component != "..") {
      const bool missing = !Exists(exact, lookup.info);
      lookup.found = !missing;
      const bool listing = list_variants && lookup.case_variants.empty();
      std::vector<std::string> spellings;
      if (missing || listing) spellings = SpellingsOf(path, component);
      if (listing && spellings.size() > 1) {
        for (const std::string& spelling : spellings)
          lookup.case_variants.push_back(path + spelling);
      }
      if (missing && spellings.size() > 1) {
        // DOS would know one file by this name; here several differ only in
        // case, and taking any of them could read a stale file or lock out
        // the wrong caller.
        if (lookup.failure.empty()) {
          std::string& failure = lookup.failure;
          failure = Quoted(name);
          failure += " could mean ";
          failure += Listed(spellings);
          failure += " in ";
          failure += path.empty() ? std::string(".") : path;
          failure += ": no file is spelt ";
          failure += Quoted(component);
          failure += " exactly";
        }
        return lookup;
      }
      if (missing && spellings.size() == 1) exact = path + spellings.front();
    }
    path = exact + "/";
  }
  if (lookup.failure.empty()) {
    path.pop_back();
    lookup.path = std::move(path);
  }
  return lookup;
}

std::string MapDosName(std::string_view name) {
  DosNameLookup lookup = LookUpDosName(name);
  if (!lookup.failure.empty()) throw Failure(lookup.failure);
  return std::move(lookup.path);
}

}  // namespace dupward
