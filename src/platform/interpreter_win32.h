// Starting the command interpreter on Windows.
#pragma once

#include <string_view>

namespace dupward {

// How many times a start that fails for a passing reason is tried.
inline constexpr int kInterpreterStartAttempts = 6;

// Starts `program`, a Windows file name that must pass the DOS name check,
// with the command line "<program>" /C <command_line>, this process's
// environment, current directory and standard handles, and waits for it to
// end; its exit status is not looked at.  No search path is used and no
// extension is added.  With `has_console` it shares this process's console;
// without one it gets no console window of its own.  A start that fails for
// a passing reason (the system short of resources, as Wine's is when many
// processes start at once) is tried again a few times; any other failure to
// start, or the last one, throws Failure with the system's text.
void RunInterpreter(std::string_view program, std::string_view command_line, bool has_console);

}  // namespace dupward
