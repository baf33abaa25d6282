#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos_name.h"
#include "platform/dos_name_posix.h"
#include "platform/failure.h"
#include "platform/path_parts.h"
#include "platform/posix_fd.h"

namespace dupward {
namespace {

// POSIX stores a rename only once its folder is synced.  A folder that
// cannot be opened for it, or a file system that cannot sync one, leaves it
// to the file system, as SQLite does.
void SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return;
  while (::fsync(fd.get()) != 0) {
    if (errno == EINVAL || errno == ENOTSUP || errno == EROFS) return;
    if (errno != EINTR) ThrowSystemFailure("cannot store the folder " + folder, errno);
  }
  fd.Close(folder);
}

std::optional<struct stat> StatOf(std::string_view name) {
  try {
    struct stat info;
    if (::stat(MapDosName(name).c_str(), &info) == 0) return info;
  } catch (const Failure&) {
  }
  return std::nullopt;
}

// The POSIX path of `name` spelt exactly as given; nothing for a name that
// cannot be used.
std::optional<std::string> SpeltPath(std::string_view name) {
  if (const std::optional<std::string_view> verbatim = VerbatimPath(name)) {
    return std::string(*verbatim);
  }
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) return std::nullopt;
  std::string path = dos->from_root ? "/" : "";
  for (const std::string& component : dos->components) path += component + "/";
  path.pop_back();
  return path;
}

}  // namespace

void RenameOverOnSystem(std::string_view from, std::string_view to) {
  const std::string from_path = MapDosName(from);
  const std::string to_path = MapDosName(to);
  if (::rename(from_path.c_str(), to_path.c_str()) != 0) {
    ThrowSystemFailure("cannot rename " + from_path + " to " + to_path, errno);
  }
  SyncFolder(FolderOf(to_path, kPosixPathSeparators));
}

void RemoveOnSystem(std::string_view name) {
  const std::string path = MapDosName(name);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    ThrowSystemFailure("cannot remove " + path, errno);
  }
}

void SyncFolderOnSystem(std::string_view name) {
  SyncFolder(FolderOf(MapDosName(name), kPosixPathSeparators));
}

bool SameFileOnSystem(std::string_view a, std::string_view b) {
  const std::optional<struct stat> first = StatOf(a);
  const std::optional<struct stat> second = StatOf(b);
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

bool ExistsOnSystem(std::string_view name) {
  const std::optional<std::string> path = SpeltPath(name);
  if (!path) return true;
  struct stat info;
  return ::lstat(path->c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace dupward
