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

// Env::SameFile: the device and inode that stat() gives for each.
bool SameFilePosix(std::string_view a, std::string_view b);

// Env::RealName: realpath() of a name whose last part is a symbolic link.
std::string RealNamePosix(std::string_view name);

}  // namespace dupward
