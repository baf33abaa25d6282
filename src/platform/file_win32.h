// Files on Windows: DOS names go to the system as they are, so drive letters,
// "\" and "/" and case-insensitive lookup are the system's own.
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// Opens the disk file `name` as Env::Open promises.  The name must pass the
// DOS name check (platform/dos_name.h) and not end in a separator; a name
// the system takes for a device (NUL, COM1, \\.\pipe\X) is refused before
// anything is opened, anything else that is not a disk file after opening,
// and a directory cannot be opened.  Opening never waits for a device or a
// pipe's other end: CreateFile answers at once when a pipe is busy.  The handle is not
// inherited by programs this process starts.  File::Lock locks the whole file
// with LockFileEx, which is mandatory: other handles can neither read nor
// write it meanwhile; its wait for another holder (platform/lock_win32.h)
// is woken when the holder lets go, and ends when the event `stop_waiting`
// is signalled (a termination request).  A file another
// program holds open without sharing it (ERROR_SHARING_VIOLATION) is waited
// for in the same way, and the open's wait counts against the first lock's.
std::unique_ptr<File> OpenWindowsFile(std::string_view name, OpenMode mode, HANDLE stop_waiting);

}  // namespace dupward
