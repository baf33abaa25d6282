/*
 * Turns a command line into a Command and carries it out through the caller's EchoOutputs.
 * RunDoscmd joins the arguments and has the line parsed; ParseCommandLine splits off the command
 * word, ParseEcho separates the text from the redirection, and ParseTarget sorts the redirection's
 * word into a device or a file. The whole line is parsed before anything is written, so a bad
 * redirection leaves no partial output.
 */
#include "command.h"

#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward::doscmd {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The command word ends where its text starts: at a blank, a full stop (as in
// "ECHO."), a redirection or the end of the line.
bool EndsCommandWord(char c) { return IsBlank(c) || c == '.' || c == '>'; }

// What ECHO with `rest` (the line after the word ECHO) does.
Command ParseEcho(std::string_view rest) {
  // Noted before the separator is dropped, because "ECHO.OFF" echoes OFF while "ECHO OFF" echoes
  // nothing.
  const bool full_stop = !rest.empty() && rest.front() == '.';
  // Just one character is the separator, so further blanks belong to the text. A '>' stays, as in
  // "ECHO>COM1" it is already the operator.
  if (!rest.empty() && rest.front() != '>') rest.remove_prefix(1);

  Command command;
  command.kind = CommandKind::kEcho;
  std::string text;
  const size_t operator_at = rest.find('>');
  if (operator_at == std::string_view::npos) {
    text = std::string(rest);
  } else {
    text = std::string(rest.substr(0, operator_at));
    // substr stops at the end of the line, so a lone '>' as the last character compares unequal
    // instead of reading past it.
    const bool append = rest.substr(operator_at, 2) == ">>";
    std::string_view after = rest.substr(operator_at + (append ? 2 : 1));
    while (!after.empty() && IsBlank(after.front())) after.remove_prefix(1);
    size_t word_end = 0;
    // Stopping at '>' as well leaves ">B" of "A>B" in the remainder, where the check below finds
    // the second redirection.
    while (word_end < after.size() && !IsBlank(after[word_end]) && after[word_end] != '>') {
      ++word_end;
    }
    const std::string_view word = after.substr(0, word_end);
    const std::string_view remainder = after.substr(word_end);
    if (word.empty() || remainder.find('>') != std::string_view::npos) {
      return Command{CommandKind::kBadRedirection, "", {}};
    }
    // As DOS does, text after the target still belongs to what is echoed.
    text += remainder;
    command.target = ParseTarget(word, append);
  }

  // "ECHO." echoes whatever follows, even nothing; otherwise ON and OFF set
  // the interpreter's echo state and a bare ECHO reports it.
  const std::string_view meaning = TrimBlanks(text);
  if (!full_stop) {
    if (EqualIgnoringAsciiCase(meaning, "ON") || EqualIgnoringAsciiCase(meaning, "OFF")) {
      // A fresh Command also drops the target parsed above, so "ECHO ON > COM1" writes nothing to
      // the port.
      return Command{CommandKind::kNothing, "", {}};
    }
    if (meaning.empty()) text = "ECHO is on";
  }
  // The trimmed `meaning` only decides the case; the bytes come from the untrimmed text, so "ECHO
  // x >> COM1" sends "x ", blank included, and then the line end.
  command.output = text + std::string(kLineEnd);
  return command;
}

}  // namespace

Command ParseCommandLine(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  if (TrimBlanks(line).empty()) return Command{};
  // "ECHO.x" splits into "ECHO" and ".x", but "ECHOX" has no ending character after ECHO and stays
  // one unknown word.
  size_t word_end = 0;
  while (word_end < line.size() && !EndsCommandWord(line[word_end])) ++word_end;
  const std::string_view word = line.substr(0, word_end);
  const std::string_view rest = line.substr(word_end);
  if (EqualIgnoringAsciiCase(word, "ECHO")) return ParseEcho(rest);
  if (EqualIgnoringAsciiCase(word, "EXIT")) return Command{CommandKind::kExit, "", {}};
  return Command{CommandKind::kUnknown, "", {}};
}

EchoTarget ParseTarget(std::string_view word, bool append) {
  EchoTarget target;
  target.append = append;
  std::string_view device = word;
  // The colon is taken off only for the device comparison; a file target keeps the word as it was
  // typed.
  if (!device.empty() && device.back() == ':') device.remove_suffix(1);
  // The length is tested first, so device[3] exists when it is read. COM0, COM5 and COM10 all fail
  // here and end up as file names.
  if (device.size() == 4 && EqualIgnoringAsciiCase(device.substr(0, 3), "COM") &&
      device[3] >= '1' && device[3] <= '4') {
    target.kind = TargetKind::kComPort;
    target.com_port = device[3] - '0';
  } else if (EqualIgnoringAsciiCase(device, "NUL")) {
    target.kind = TargetKind::kNul;
  } else if (EqualIgnoringAsciiCase(device, "CON")) {
    target.kind = TargetKind::kStandardOutput;
  } else {
    target.kind = TargetKind::kFile;
    target.name = std::string(word);
  }
  return target;
}

std::optional<std::string> CommandLineFromArguments(const std::vector<std::string_view>& args) {
  // The test for an empty list must come first, as front() needs an element.
  if (args.empty() || !EqualIgnoringAsciiCase(args.front(), "/C")) return std::nullopt;
  std::string line;
  // "/C" alone gives an empty line, which counts as a command that does nothing, unlike the
  // missing value above, which leads to the usage message.
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) line += ' ';
    line += args[i];
  }
  return line;
}

int RunDoscmd(const std::vector<std::string_view>& args, EchoOutputs& outputs) {
  const std::optional<std::string> line = CommandLineFromArguments(args);
  if (!line) {
    outputs.WriteStandardError("Usage: doscmd /C <command line>\r\n");
    return 1;
  }
  const Command command = ParseCommandLine(*line);
  switch (command.kind) {
    case CommandKind::kNothing:
    case CommandKind::kExit:
      return 0;
    case CommandKind::kUnknown:
      outputs.WriteStandardError("Bad command or file name\r\n");
      return 1;
    case CommandKind::kBadRedirection:
      outputs.WriteStandardError("Syntax error\r\n");
      return 1;
    // Only ECHO gets past this switch; the other kinds have returned their status.
    case CommandKind::kEcho:
      break;
  }
  const EchoTarget& target = command.target;
  // A write reports trouble by throwing Failure, which becomes one line on standard error and
  // status 1. Other exceptions pass through to the caller.
  try {
    switch (target.kind) {
      case TargetKind::kStandardOutput:
        outputs.WriteStandardOutput(command.output);
        break;
      case TargetKind::kNul:
        break;
      case TargetKind::kComPort:
        outputs.WriteComPort(target.com_port, command.output);
        break;
      case TargetKind::kFile:
        outputs.WriteFile(target.name, command.output, target.append);
        break;
    }
  } catch (const Failure& failure) {
    outputs.WriteStandardError(std::string("doscmd: ") + failure.what() + "\r\n");
    return 1;
  }
  return 0;
}

}  // namespace dupward::doscmd
