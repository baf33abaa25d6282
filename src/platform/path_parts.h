// The parts of a path.  An Env's full paths part their names with '/' or
// '\' (the in-memory board and Windows both use '\'), and a Windows name may
// start with a drive's "C:"; a POSIX path parts them with '/' alone, any
// other byte being a byte of a name.
#pragma once

#include <string>
#include <string_view>

namespace dupward {

inline constexpr char kEnvPathSeparators[] = "/\\:";
inline constexpr char kPosixPathSeparators[] = "/";

// The folder `path` lies in: "." when it names none, the root itself for a
// name in the root ("/", "\").
std::string FolderOf(std::string_view path, const char* separators = kEnvPathSeparators);

// The name `path` ends in, after its last separator.
std::string_view LastPart(std::string_view path, const char* separators = kEnvPathSeparators);

}  // namespace dupward
