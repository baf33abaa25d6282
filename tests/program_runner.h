// Runs the built dupward program as the BBS would, but detached from any
// terminal (its own session), so clearing and colour have nowhere to go.
#pragma once

#include <map>
#include <string>

namespace dupward {

struct ProgramResult {
  std::string output;  // everything written to standard output
  int exit_status = -1;
  bool signalled = false;
};

// Runs `program` in `directory` with standard output captured, standard input
// from /dev/null and exactly `environment` as its environment.  Kills it after
// 60 seconds.
ProgramResult RunProgram(const std::string& program, const std::string& directory,
                         const std::map<std::string, std::string>& environment = {});

// Same, for build/dupward.
inline ProgramResult RunDupward(const std::string& directory,
                                const std::map<std::string, std::string>& environment = {}) {
  return RunProgram(DUPWARD_BINARY, directory, environment);
}

}  // namespace dupward
