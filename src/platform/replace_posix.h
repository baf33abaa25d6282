// The Env operations that replace and remove files, on POSIX: DOS names are
// mapped as MapDosName maps them.
#pragma once

#include <string>
#include <string_view>

namespace dupward {

// Env::RenameOver: rename(), then fsync() of the folder, so the new name
// has reached the storage (a file system that cannot sync a folder is taken
// at its word).
void RenameOverPosix(std::string_view from, std::string_view to);

// Env::Remove: unlink().
void RemovePosix(std::string_view name);

// Env::Exists: one lstat() of the name spelt as given.
bool ExistsPosix(std::string_view name);

// Env::SameFile: the device and inode that stat() gives for each.
bool SameFilePosix(std::string_view a, std::string_view b);

// File::RealName of the descriptor `fd`, opened by the POSIX path `path`:
// where the kernel says the open file is (/proc/self/fd), when `path` is a
// symbolic link; without /proc, FollowLinks(path).
std::string RealNameOfOpenFile(int fd, const std::string& path);

// Where the symbolic link `path` leads in the end, from the root, read link
// by link; `path` from the root when it is no link; empty when a link
// cannot be read.
std::string FollowLinks(const std::string& path);

}  // namespace dupward
