// Serial ports on Windows are the system's own devices: the command
// interpreter's "ECHO ... >> COM1" opens COM1 itself, and a virtual COM port
// driver of a telnet board gives its sessions such names too.
#include <optional>
#include <string>

#include "platform/com_port.h"

namespace dupward {

std::optional<std::string> ComPortDevicePath(int port, const std::optional<std::string>&) {
  return "\\\\.\\COM" + std::to_string(port);
}

}  // namespace dupward
