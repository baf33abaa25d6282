/*
 * Gives the POSIX usage note, which names the environment the sysop commands need and the manual
 * page.
 */
#include "sysop/arguments.h"

namespace dupward {

std::string_view PlatformUsageNote() {
  return "Run the sysop commands in the door folder with the node's environment\n"
         "(COMSPEC, COM1 to COM4, DUPWARD_LOG, DUPWARD_CONSOLE), for example through\n"
         "the node's door command.  See dupward(1).\n";
}

}  // namespace dupward
