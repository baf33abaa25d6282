// Starting the command interpreter on Windows.
#pragma once

#include <memory>
#include <string_view>

#include "platform/env.h"
#include "platform/termination_win32.h"

namespace dupward {

// How many times a start that fails for a passing reason is tried.
inline constexpr int kInterpreterStartAttempts = 6;

// Env::FindProgram on Windows: the program `dos_name` names, a Windows file
// name that must pass the DOS name check and name no device, looked at with
// its file attributes only.  No search path is used and no extension is
// added.  Windows says whether a file is a program only when it is started
// (with NTVDM a .COM file without a header is one), so a file of any content
// passes here.
//
// Its Run starts the program with the command line "<program>" /C
// <command_line>, this process's environment, current directory and
// standard handles, waits for it to end and returns its exit code.  With
// `has_console` the program shares this process's console; without one it
// gets no console window of its own.  No console control event of
// `requests` is taken between the last look at them and the start.  A start
// that fails for a passing reason (the system short of resources, as Wine's
// is when many processes start at once) is tried again a few times; any
// other failure to start, or the last one, throws Failure with the system's
// text.
std::unique_ptr<Program> FindWindowsProgram(std::string_view dos_name, bool has_console,
                                            ConsoleControlRequests& requests);

}  // namespace dupward
