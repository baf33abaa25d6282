// Where an open file really is, on Windows (File::RealName).
#pragma once

#include <windows.h>

#include <string>

namespace dupward {

// File::RealName of `handle`, opened by the name `name`: the path
// GetFinalPathNameByHandleA gives when it is not `name` itself (a symbolic
// link led elsewhere), where the system has the function (Vista on; Windows
// XP has no links to files, and gives every name back as it is).
std::string RealNameOfOpenFile(HANDLE handle, const std::string& name);

}  // namespace dupward
