// The part of doscmd that understands command lines: which command, what text
// it echoes and where that text goes.  Pure text work, no system calls; the
// writing is done through an EchoOutputs the caller supplies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dupward::doscmd {

enum class TargetKind {
  kStandardOutput,  // no redirection, or CON
  kNul,             // text is dropped
  kComPort,         // COM1..COM4
  kFile,            // anything else, a DOS file name
};

struct EchoTarget {
  TargetKind kind = TargetKind::kStandardOutput;
  bool append = false;  // ">>" rather than ">"
  int com_port = 0;     // 1..4 for kComPort
  std::string name;     // the DOS name for kFile
};

enum class CommandKind {
  kNothing,        // an empty line, or ECHO ON / ECHO OFF
  kEcho,           // write `output` to `target`
  kExit,           // end with status 0
  kUnknown,        // not a command doscmd knows
  kBadRedirection  // ">" or ">>" without a target, or more than one
};

struct Command {
  CommandKind kind = CommandKind::kNothing;
  std::string output;  // the echoed bytes, line end included
  EchoTarget target;
};

// What a line like "ECHO Hello >> COM1" asks for.  Command names and device
// names are matched without regard to case; the echoed text is everything
// after the one separator that follows ECHO (a blank, a tab or a full stop),
// with the redirection taken out and nothing else changed, followed by CR LF.
Command ParseCommandLine(std::string_view line);

// The target of a redirection, given the word after the operator: COM1..COM4,
// NUL or CON, each with an optional trailing colon, or a file name.
EchoTarget ParseTarget(std::string_view word, bool append);

// The command line of "doscmd /C word...": the words after /C (in any case)
// joined by single blanks.  Nothing when the first argument is not /C.
std::optional<std::string> CommandLineFromArguments(const std::vector<std::string_view>& args);

// Everything doscmd needs from outside.  Each write either completes or
// throws dupward::Failure.
class EchoOutputs {
 public:
  virtual ~EchoOutputs() = default;
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  virtual void WriteStandardError(std::string_view bytes) = 0;
  // Writes to the serial port COM`port` (1..4), whatever stands behind it.
  virtual void WriteComPort(int port, std::string_view bytes) = 0;
  virtual void WriteFile(std::string_view dos_name, std::string_view bytes, bool append) = 0;
};

// Runs doscmd with `args` (the arguments after the program name) and returns
// its exit status: 0 on success, 1 with one line on standard error for
// anything that could not be done.
int RunDoscmd(const std::vector<std::string_view>& args, EchoOutputs& outputs);

}  // namespace dupward::doscmd
