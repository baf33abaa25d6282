// How the sysop commands speak: plain lines on standard output, with no
// clearing and no colours, so they read the same on a terminal, in a pipe
// and in a mail from cron.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// Writes `line` and a line feed to standard output.  Throws Failure.
inline void Say(Env& env, std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  env.WriteStdout(bytes);
}

}  // namespace dupward
