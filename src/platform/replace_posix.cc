#include "platform/replace_posix.h"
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

// What the symbolic link `path` holds; empty when it cannot be read.
std::string LinkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
  target.resize(static_cast<size_t>(length));
  return target;
}

std::optional<struct stat> StatOf(std::string_view name) {
  try {
    struct stat info;
    if (::stat(MapDosName(name).c_str(), &info) == 0) return info;
  } catch (const Failure&) {
  }
  return std::nullopt;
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

bool SameFileOnSystem(std::string_view a, std::string_view b) {
  const std::optional<struct stat> first = StatOf(a);
  const std::optional<struct stat> second = StatOf(b);
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

bool ExistsOnSystem(std::string_view name) {
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) return true;
  std::string path = dos->from_root ? "/" : "";
  for (const std::string& component : dos->components) path += component + "/";
  path.pop_back();
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string FollowLinks(const std::string& path) {
  std::string real = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(real.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const std::string target = LinkTarget(real);
    if (target.empty()) return "";
    real = target.front() == '/' ? target : FolderOf(real, kPosixPathSeparators) + "/" + target;
  }
  if (real.front() == '/') return real;
  char* const current = ::getcwd(nullptr, 0);
  if (current == nullptr) return "";
  real = std::string(current) + "/" + real;
  std::free(current);
  return real;
}

std::string RealNameOfOpenFile(int fd, const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  // The kernel tells where an open file is without a look-up on the way,
  // which on a network file system would be a round trip each.
  std::string real = LinkTarget("/proc/self/fd/" + std::to_string(fd));
  if (real.empty() || real.front() != '/' || real.ends_with(" (deleted)")) {
    real = FollowLinks(path);
  }
  return !real.empty() && IsUsableDosName(real) ? real : path;
}

}  // namespace dupward
