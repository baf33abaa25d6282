// Running the built program as the BBS runs it, on Linux and Windows alike,
// with what every door run must show whatever the board.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "run_fixture.h"
#include "transcripts.h"

namespace dupward {

// The door ends by itself with status 0, and its output never carries the
// terminal's control sequences or the drop file's password.
inline void ExpectAnOrdinaryEnd(const ProgramResult& result) {
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(result.signalled);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.find(kPassword), std::string::npos);
}

// Options for a door run that faces a fault of the system: a command
// interpreter that does nothing, standard error captured, and a time limit
// well below the usual, since the door must give up in bounded time.
inline RunOptions FaultOptions() {
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY}};
  options.capture_stderr = true;
  options.time_limit_seconds = 20;
  return options;
}

// Runs dupward in `directory` as StartProgram starts it with `options`.
inline ProgramResult DoorWith(const std::string& directory, const RunOptions& options) {
  const ProgramResult result = RunProgram(DUPWARD_BINARY, directory, options);
  ExpectAnOrdinaryEnd(result);
  return result;
}

// The same with exactly `environment`, by default a command interpreter that
// does nothing.
inline ProgramResult Door(const std::string& directory,
                          const std::map<std::string, std::string>& environment = {
                              {"COMSPEC", TRUE_BINARY}}) {
  RunOptions options;
  options.environment = environment;
  return DoorWith(directory, options);
}

// Collects `nodes`, copies of the door started at once for one new caller,
// and returns how many of them registered the number; each of the others
// found it and locked the caller out.
inline int CollectRegistrations(std::vector<RunningProgram>& nodes) {
  int registered = 0;
  for (RunningProgram& node : nodes) {
    const ProgramResult result = CollectProgram(node);
    ExpectAnOrdinaryEnd(result);
    if (result.output == transcript::kRegistered) {
      ++registered;
    } else {
      EXPECT_EQ(result.output, transcript::kLockedOut);
    }
  }
  return registered;
}

}  // namespace dupward
