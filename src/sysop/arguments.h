// The command line.  The BBS starts the door without arguments, and any it
// passes are ignored; only a first argument that is exactly one of the
// sysop's options makes a sysop command of the run instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dupward {

enum class SysopCommand {
  kNone,  // the door run
  kHelp,
  kVersion,
  kCheck,
  kFind,
  kForget,
  kMistake,  // a sysop option used the wrong way
};

struct Arguments {
  SysopCommand command = SysopCommand::kNone;
  std::string number;   // for kFind and kForget
  std::string mistake;  // for kMistake: what is wrong, in one line
};

// Reads the arguments after the program name.  A sysop option takes exactly
// the arguments it names and no others, so "--forget 555 1234" without
// quotes is refused instead of forgetting every number holding "555".
Arguments ReadArguments(const std::vector<std::string_view>& args);

// The text of --help, each line ending in a line feed.
std::string UsageText();

// The part of the usage that names this system's settings and reference:
// whole lines, each ending in a line feed.  Each system's file defines it.
std::string_view PlatformUsageNote();

// The text of --version.
inline constexpr std::string_view kVersionText = "DupWard 2.0\n";

}  // namespace dupward
