#include "platform/real_name_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos_name.h"
#include "platform/path_parts.h"

namespace dupward {
namespace {

// What the symbolic link `path` holds; empty when it cannot be read.
std::string LinkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
  target.resize(static_cast<size_t>(length));
  return target;
}

}  // namespace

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
  if (real.empty()) return path;
  // A path no DOS name can spell is still where the file is.
  return IsUsableDosName(real) ? real : std::string(kVerbatimPrefix) + real;
}

}  // namespace dupward
