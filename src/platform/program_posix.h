// Env::FindProgram on POSIX: the command interpreter, found once by its DOS
// name and started with posix_spawn().
#pragma once

#include <memory>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// The program that the DOS name `dos_name` stands for, mapped as MapDosName
// maps it, looked at with stat(), access() and its first bytes only, as
// Env::FindProgram promises.  Its Run holds the termination signals
// (platform/termination_posix.h) across the last look at a request and the
// start, and gives the program the signal mask this process started with and
// the default handling of SIGPIPE and SIGXFSZ, which this process ignores.
// When the BBS started this process with SIGCHLD ignored, the system reaps
// the program unseen and Run returns 0 for it.
std::unique_ptr<Program> FindPosixProgram(std::string_view dos_name);

}  // namespace dupward
