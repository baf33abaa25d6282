/*
 * Finds out what a name stands for and collects the answer in one NameInfo. ExamineName first
 * turns the name into a path, through the DOS lookup or as it stands, and then DescribeWhatIsThere
 * reads info.path and fills in the rest, so the path has to be set before that call. An existing
 * entry gets its kind, permissions, owner and file system; a missing one gets either the first
 * folder that is lacking or the facts about the folder it would be created in. Failures are not
 * thrown here but end up as text in info.problem.
 */
#include "platform/examine_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_name.h"
#include "platform/dos_name_posix.h"
#include "platform/failure.h"
#include "platform/file_system_posix.h"
#include "platform/path_parts.h"
#include "platform/real_name_posix.h"

namespace dupward {
namespace {

// stat() follows links, so a link to a folder counts as a folder. Any failure, a refused search
// permission included, counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// AT_EACCESS makes the check use the effective ids; without it the real ids would be used, which
// differ in a set-uid program.
bool Allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Puts the current folder in front of a relative path: "a/b" in "/home" gives "/home/a/b". The
// case of "/" avoids a doubled slash, "." and ".." are kept, and if getcwd() fails the path comes
// back unchanged.
std::string FromRoot(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string current(4096, '\0');
  if (::getcwd(current.data(), current.size()) == nullptr) return path;
  current.resize(std::strlen(current.c_str()));
  return current == "/" ? "/" + path : current + "/" + path;
}

NameInfo::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NameInfo::Kind::kFile;
  if (S_ISDIR(mode)) return NameInfo::Kind::kDirectory;
  if (S_ISCHR(mode)) return NameInfo::Kind::kCharacterDevice;
  if (S_ISFIFO(mode)) return NameInfo::Kind::kFifo;
  return NameInfo::Kind::kOther;
}

// Where the link at `path` finally points, from the root, whether anything
// is there or not; empty when `path` is no link.
std::string LinkTarget(const std::string& path) {
  struct stat status;
  // lstat() looks at the link itself, where stat() would already report its target.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return "";
  const std::string at = FollowLinks(path);
  if (at.empty()) return "";
  char resolved[PATH_MAX];
  if (::realpath(at.c_str(), resolved) != nullptr) return resolved;
  // Nothing there: "." and ".." worked out by the letters.
  std::vector<std::string> parts;
  // Starts at 1 to step over the leading slash. "/a/../b/./c" leaves the parts "b" and "c", giving
  // "/b/c"; doubled and trailing slashes yield empty parts, which are skipped.
  for (size_t start = 1; start <= at.size();) {
    const size_t slash = std::min(at.find('/', start), at.size());
    const std::string part = at.substr(start, slash - start);
    if (part == "..") {
      // At the root ".." stays at the root, so an empty list is left alone.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string tidy;
  for (const std::string& part : parts) tidy += "/" + part;
  return tidy.empty() ? "/" : tidy;
}

}  // namespace

std::string ExamineUserName(unsigned uid) {
  passwd entry;
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  // A user without an entry is reported as success with a null `found`, so both have to be
  // checked. pw_name points into `buffer` and is copied into the result before that goes away.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "user " + std::to_string(uid);
}

namespace {

std::string PermissionLetters(mode_t mode) {
  const char letters[] = "rwxrwxrwx";
  std::string shown(9, '-');
  for (int bit = 0; bit < 9; ++bit) {
    // 0400 is the owner's read bit, and each shift moves one letter to the right: 0640 gives
    // "rw-r-----".
    if ((mode & (0400 >> bit)) != 0) shown[static_cast<size_t>(bit)] = letters[bit];
  }
  return shown;
}

void DescribeFileSystem(NameInfo& info, const std::string& path) {
  const FileSystemType type = FileSystemAt(path);
  info.file_system.kind = type.kind;
  info.file_system.name = type.name;
  if (type.kind == FileSystemKind::kNetwork || type.kind == FileSystemKind::kFuse) {
    info.file_system.options = MountOptionsAt(path);
  }
}

// Fills in what stands at info.path.
void DescribeWhatIsThere(NameInfo& info) {
  const std::string& path = info.path;
  info.link_target = LinkTarget(path);
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    info.kind = KindOf(status.st_mode);
    info.readable = Allowed(path, R_OK);
    info.writable = Allowed(path, W_OK);
    info.executable = info.kind == NameInfo::Kind::kFile && Allowed(path, X_OK);
    // Removing a name changes the folder that holds it, so that folder's permissions count and not
    // the file's. For a link this is the folder of the link, not of its target.
    info.removable = Allowed(FolderOf(path, kPosixPathSeparators), W_OK | X_OK);
    info.owner = ExamineUserName(status.st_uid);
    info.permissions = PermissionLetters(status.st_mode);
    info.owned_by_user = status.st_uid == ::geteuid();
    DescribeFileSystem(info, path);
    return;
  }
  // Saved at once, since later library calls may change errno.
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) {
    info.problem = "cannot examine " + path + ": " + std::strerror(error);
    return;
  }
  info.kind = NameInfo::Kind::kMissing;
  // A link that leads nowhere: a file created through it lands at its
  // target, so the target's folders are the ones that count.
  const std::string& target = info.link_target.empty() ? path : info.link_target;
  // The first folder on the way that is not there as a folder.
  for (size_t slash = target.find('/', 1); slash != std::string::npos;
       slash = target.find('/', slash + 1)) {
    const std::string folder = target.substr(0, slash);
    if (!IsFolder(folder)) {
      info.missing_folder = folder;
      return;
    }
  }
  const std::string folder = FolderOf(target, kPosixPathSeparators);
  // Creating a file takes write and search permission on its folder. The file system is looked up
  // there too, as the file does not exist yet.
  info.writable = Allowed(folder, W_OK | X_OK);
  DescribeFileSystem(info, folder);
}

}  // namespace

NameInfo ExamineName(std::string_view name, NameSyntax syntax) {
  NameInfo info;
  if (syntax == NameSyntax::kDos) {
    DosNameLookup lookup = LookUpDosName(name, true);
    // Taken over before the failure check, so that a failed lookup still reports them.
    info.case_variants = std::move(lookup.case_variants);
    if (!lookup.failure.empty()) {
      info.problem = std::move(lookup.failure);
      return info;
    }
    info.path = std::move(lookup.path);
  } else {
    if (name.empty()) {
      info.problem = "an empty path";
      return info;
    }
    info.path = std::string(name);
  }
  info.full_path = FromRoot(info.path);
  DescribeWhatIsThere(info);
  return info;
}

}  // namespace dupward
