// What stands behind a name on Windows, found without opening anything: the
// system's own reading of the name (GetFullPathName, which also says which
// names are devices), its table of device names (QueryDosDevice), and file
// attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// Env::Examine on Windows.  Names go to the system as they are: drive
// letters are the system's own, and names are found in any letter case, so
// no name has case variants.  A device name (NUL, COM1, \\.\COM1, and in any
// folder where the system still takes NUL.DAT and the like as the device) is
// a kCharacterDevice when the system has that device, else kMissing; a
// \\.\pipe\ name is a kFifo.  A missing drive is a problem.  Permissions are
// judged from the attributes: every file is readable, a read-only one is not
// writable, and a program is executable when its name ends in .EXE or .COM,
// the programs the system starts by itself.  A missing file can be created
// whenever its folder is there.
NameInfo ExamineWindowsName(std::string_view name, NameSyntax syntax);

// The device the system takes `name` for ("COM1" for COM1, "NUL" for
// C:\BBS\NUL.DAT where the system reads it so, "pipe\X" for \\.\pipe\X);
// nothing for a name in a file system.
std::optional<std::string> DeviceNameOf(const std::string& name);

}  // namespace dupward
