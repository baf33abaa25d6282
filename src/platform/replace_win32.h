// The Env operations that replace and remove files, on Windows.  Names go
// to the system as they are, after the checks Open makes: a usable DOS name
// that names no folder and no device.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dupward {

// Env::RenameOver: MoveFileExA with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH.
void RenameOverWindows(std::string_view from, std::string_view to);

// Env::Remove: DeleteFileA.
void RemoveWindows(std::string_view name);

// Env::Exists: GetFileAttributesA.
bool ExistsWindows(std::string_view name);

// Env::SameFile: the volume serial number and file index that
// GetFileInformationByHandle gives for each.
bool SameFileWindows(std::string_view a, std::string_view b);

// File::RealName of `handle`, opened by the name `name`:
// GetFinalPathNameByHandleA when `name` is a reparse point (a symbolic link),
// where the system has the function (Vista on; Windows XP has no links to
// files, and gives every name back as it is).
std::string RealNameOfOpenFile(HANDLE handle, const std::string& name);

}  // namespace dupward
