// DUPWARD.CFG: five lines, each one value taken whole.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

struct Config {
  std::array<std::string, 5> lines;

  const std::string& drop_file_name() const { return lines[0]; }
  const std::string& joker_list_name() const { return lines[1]; }
  const std::string& callers_log_name() const { return lines[2]; }
  const std::string& sysop_screen_name() const { return lines[3]; }
  const std::string& lockout_switch() const { return lines[4]; }
};

inline constexpr char kConfigFileName[] = "DUPWARD.CFG";

// What the console shows, in red, when DUPWARD.CFG cannot be read.
inline constexpr std::string_view kConfigFailureMessage =
    "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!";

// Reads the first five lines of DUPWARD.CFG in the current directory, exactly
// as they stand.  Throws Failure when the file is missing or shorter.
Config ReadConfig(Env& env);

}  // namespace dupward
