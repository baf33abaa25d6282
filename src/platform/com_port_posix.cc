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

std::string UnmappedPortMessage(int port) {
  const std::string variable = "COM" + std::to_string(port);
  return variable + " is not mapped: set " + variable + " to the caller's device, e.g. " +
         variable + "=/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace dupward
