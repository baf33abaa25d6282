// The device behind a serial port COM1 to COM4, where the command
// interpreter's "ECHO ... >> COM1" sends the caller's text.
#pragma once

#include <optional>
#include <string>

namespace dupward {

// The device behind the serial port COM`port` (1..4), as a system path.
// POSIX: `mapping`, the value of the environment entry COM<port>, and nothing
// when it is unset or empty: there is no default device, because on a board
// with several lines the system's first serial port may well be another
// caller's.  Windows: COM<port> is the system's own device name, so always
// \\.\COM<port>; no environment entry changes where the system's command
// interpreter sends it, and `mapping` is not looked at.
std::optional<std::string> ComPortDevicePath(int port, const std::optional<std::string>& mapping);

// How to give COM`port` its device, both ways a node is wired: "set COM1 to
// the caller's device in the door's command: COM1=$(tty) when the BBS gives
// the door the caller's terminal, or the node's serial device, such as
// COM1=/dev/ttyS0 for a modem" (POSIX only).
std::string UnmappedPortAdvice(int port);

// The one line that says COM`port` has no device, and how to give it one
// ("COM1 is not mapped: " and the advice): what the stand-in interpreter
// (tools/doscmd) refuses such an echo with (POSIX only).
std::string UnmappedPortMessage(int port);

}  // namespace dupward
