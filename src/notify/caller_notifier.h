// Telling the caller on line: one ECHO command per line of text, run through
// the command interpreter with its output appended to the caller's COM port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputs/drop_file.h"
#include "io/console.h"
#include "platform/env.h"

namespace dupward {

// COM port number for drop-file line 12: exactly "1" to "4", anything else 1.
int PortNumber(std::string_view port_line);

// "ECHO <text> >> COM<port>".
std::string EchoCommand(std::string_view text, int port);

// The command interpreter: the COMSPEC entry, or \COMMAND.COM of the current
// drive when there is none.
std::string CommandInterpreter(Env& env);

// Runs the new-number set of commands, each waited for, ending with EXIT.
// The interpreter is found once, before the first command (Env::FindProgram);
// one that cannot be found fails before any command.  After a termination
// request (Env::TerminationRequested) no further command of the set is
// started, and that is no failure.  What the commands return changes
// nothing of the run: every command of the set is run all the same.  Returns
// the exit status of the first ECHO whose interpreter did not exit with 0,
// whose text may not have reached the caller (doscmd's for a port it cannot
// write, say), for the run log; nothing when every ECHO that ran exited with
// 0.
std::optional<int> NotifyNewNumber(Env& env, Console& console, const DropFile& drop);

// Runs the lockout set of commands in the same way.
std::optional<int> NotifyLockout(Env& env, Console& console, const DropFile& drop);

}  // namespace dupward
