// What dupward --check tells the sysop to do, in the terms of the system it
// runs on: the commands and tools of Linux, or of Windows.  CMake picks the
// file (check_advice_posix.cc or check_advice_win32.cc).
#pragma once

#include <string>

#include "platform/env.h"

namespace dupward {

// How to give the text file at `path` CR LF line ends, as an example that
// follows "save it with CR LF line ends".
std::string CrLfExample(const std::string& path);

// What lets the user this check runs as (`user`) write the file `info`
// describes, which it may not write now: the owner, the permissions and the
// command.
std::string WritableAdvice(const NameInfo& info, const RunningUser& user);

// What lets the file at `path` be started as a program.
std::string ExecutableAdvice(const std::string& path);

// What to do about a file that may be started but still cannot be: what it
// needs to start (a script's #! program) is missing.
std::string StartAdvice();

// How the system ends the failure of opening a file for writing that
// permissions refuse, as the rehearsed call predicts it.
std::string DeniedWords();

// How to run the check as the user the door runs as, who may be `owner`
// (empty when that is not known).
std::string RunCheckAsAdvice(const std::string& owner);

}  // namespace dupward
