// Where an open file really is, on POSIX (File::RealName), and where a
// symbolic link leads.
#pragma once

#include <string>

namespace dupward {

// File::RealName of the descriptor `fd`, opened by the POSIX path `path`:
// where the kernel says the open file is (/proc/self/fd), when `path` is a
// symbolic link; without /proc, FollowLinks(path).  A real path that is no
// usable DOS name comes as a verbatim name (kVerbatimPrefix).
std::string RealNameOfOpenFile(int fd, const std::string& path);

// Where the symbolic link `path` leads in the end, from the root, read link
// by link; `path` from the root when it is no link; empty when a link
// cannot be read.
std::string FollowLinks(const std::string& path);

}  // namespace dupward
