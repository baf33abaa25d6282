// The Env operations that replace and remove files, as the system this is
// built for does them (replace_posix.cc, replace_win32.cc).  Names are DOS
// names: on POSIX mapped as MapDosName maps them; on Windows given to the
// system as they are, after the checks Open makes (a usable DOS name that
// names no folder and no device).
#pragma once

#include <string_view>

namespace dupward {

// Env::RenameOver.  POSIX: rename(), then fsync() of the folder (a file
// system that cannot sync a folder is taken at its word).  Windows:
// MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH.
void RenameOverOnSystem(std::string_view from, std::string_view to);

// Env::Remove: unlink(); DeleteFileA.
void RemoveOnSystem(std::string_view name);

// Env::SyncFolder: fsync() of the folder of the mapped name; nothing on
// Windows, where NTFS stores a name with its file.
void SyncFolderOnSystem(std::string_view name);

// Env::Exists: one lstat() of the name spelt as given; GetFileAttributesA.
bool ExistsOnSystem(std::string_view name);

// Env::SameFile: the device and inode that stat() gives for each; the volume
// serial number and file index that GetFileInformationByHandle gives.
bool SameFileOnSystem(std::string_view a, std::string_view b);

}  // namespace dupward
