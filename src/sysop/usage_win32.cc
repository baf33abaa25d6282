#include "sysop/arguments.h"

namespace dupward {

// Windows has its own COM1 to COM4 and no manual pages.
std::string_view PlatformUsageNote() {
  return "Run the sysop commands in the door folder with the node's environment\n"
         "(ComSpec, DUPWARD_LOG, DUPWARD_CONSOLE), for example through the node's\n"
         "DOOR.BAT.  See README.TXT.\n";
}

}  // namespace dupward
