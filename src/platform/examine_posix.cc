#include "platform/examine_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_name.h"
#include "platform/dos_name_posix.h"
#include "platform/failure.h"

namespace dupward {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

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

// Fills in what stands at info.path.
void DescribeWhatIsThere(NameInfo& info) {
  const std::string& path = info.path;
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    info.kind = KindOf(status.st_mode);
    info.readable = Allowed(path, R_OK);
    info.writable = Allowed(path, W_OK);
    info.executable = info.kind == NameInfo::Kind::kFile && Allowed(path, X_OK);
    return;
  }
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) {
    info.problem = "cannot examine " + path + ": " + std::strerror(error);
    return;
  }
  info.kind = NameInfo::Kind::kMissing;
  // The first folder on the way that is not there as a folder.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!IsFolder(folder)) {
      info.missing_folder = folder;
      return;
    }
  }
  const size_t last = path.rfind('/');
  const std::string folder =
      last == std::string::npos ? "." : (last == 0 ? "/" : path.substr(0, last));
  info.writable = Allowed(folder, W_OK | X_OK);
}

}  // namespace

NameInfo ExamineName(std::string_view name, NameSyntax syntax) {
  NameInfo info;
  if (syntax == NameSyntax::kDos) {
    DosNameLookup lookup = LookUpDosName(name, true);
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
