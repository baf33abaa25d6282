// Runs a program with arguments, detached from the terminal (its own session,
// standard input from /dev/null), and collects both of its output streams.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace dupward::doscmd {

struct ChildResult {
  std::string output;
  std::string errors;
  int exit_status = -1;  // -1 when it did not exit normally
  bool timed_out = false;
};

// Starts `program` with `args` after argv[0] in the current directory with
// exactly `environment`; kills it after `time_limit_seconds`.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment,
                     int time_limit_seconds = 30);

}  // namespace dupward::doscmd
