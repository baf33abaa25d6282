// Serial ports on POSIX: the sysop maps each COM<n> the door uses to the
// caller's device through the environment, for the stand-in interpreter.
#include <optional>
#include <string>

#include "platform/com_port.h"

namespace dupward {

std::optional<std::string> ComPortDevicePath(int, const std::optional<std::string>& mapping) {
  if (mapping && !mapping->empty()) return *mapping;
  return std::nullopt;
}

std::string UnmappedPortAdvice(int port) {
  const std::string variable = "COM" + std::to_string(port);
  return "set " + variable + " to the caller's device in the door's command: " + variable +
         "=$(tty) when the BBS gives the door the caller's terminal, or the node's serial "
         "device, such as " +
         variable + "=/dev/ttyS" + std::to_string(port - 1) + " for a modem";
}

std::string UnmappedPortMessage(int port) {
  return "COM" + std::to_string(port) + " is not mapped: " + UnmappedPortAdvice(port);
}

}  // namespace dupward
