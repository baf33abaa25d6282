/*
 * Rehearses a whole call against a dry-run layer over the given environment and words the result
 * for a check report. RehearseCall does the running and gathers the record, writes, commands and
 * console text into one RehearsedCall. ReportCall then only reads that value, together with the
 * CallFacts its caller supplies, so it can follow at any later time without running anything
 * again.
 */
#include "check/call_rehearsal.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "check/check_advice.h"
#include "duplicates/disposition.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/append_intent.h"
#include "io/console_file.h"
#include "io/visible_text.h"
#include "phonedb/phone_database.h"
#include "platform/failure.h"
#include "run/run.h"

namespace dupward {
namespace {

// The console bytes without the terminal's control sequences and CRs.
std::string PlainText(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // The '[' has to be stepped over first, since it lies between '@' and '~' itself and would
        // end the scan at once. For ESC[1;31mHi the scan stops on 'm', the loop's own increment
        // passes it, and "Hi" is kept. A sequence cut off by the end of the bytes swallows what is
        // left.
        i += 2;
        while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      } else {
        ++i;
      }
    } else if (c != '\r') {
      // With CRs dropped, a line ends in a bare LF, which lets ShownFailure compare whole lines.
      text += c;
    }
  }
  return text;
}

// The failure message a scope's handler printed, when one did.
std::string ShownFailure(const std::string& console) {
  const std::string_view messages[] = {
      kConfigFailureMessage,    kDropFileFailureMessage,     kJokerListStage.failure,
      kCallersLogStage.failure, kLockoutScreenStage.failure, kQuietScreenStage.failure,
  };
  // Lines are taken in console order, so the earliest failure shown wins, whatever its place in
  // the array. A handler's message must fill its line; the "DupWard stopped: " report needs only
  // its beginning to match, and the whole line is returned.
  size_t line_start = 0;
  while (line_start < console.size()) {
    const size_t end = console.find('\n', line_start);
    const std::string_view line = std::string_view(console).substr(
        line_start, end == std::string::npos ? end : end - line_start);
    for (std::string_view message : messages) {
      if (line == message) return std::string(message);
    }
    if (line.starts_with("DupWard stopped: ")) return std::string(line);
    if (end == std::string::npos) break;
    line_start = end + 1;
  }
  return "";
}

// A failure is worded before any outcome is looked at, so a record holding both is told as a
// failure.
std::string Outcome(const RehearsedCall& call, const CallFacts& facts) {
  const RunRecord& record = call.record;
  const std::string number = record.telephone ? Visible(*record.telephone) : "the number";
  const std::string port = "COM" + std::to_string(facts.port);
  const std::string told = facts.port_reached
                               ? " and told on " + port
                               : ", but " + port + " reaches no one, so the caller is not told";
  std::string found = number + " is found in DUPWARD.DAT";
  if (facts.match) found = number + " is found in line " + std::to_string(facts.match->line);
  if (record.failure) {
    // A failed console file takes precedence over the step the run had reached.
    std::string words = std::string("it fails at ") +
                        (record.console_file_failed ? "the console" : RowOf(record.step).words);
    if (!call.shown_failure.empty()) words += " and shows " + Visible(call.shown_failure);
    return words;
  }
  if (!record.outcome) return "the run ends early";
  switch (*record.outcome) {
    case RunOutcome::kRegistered:
      return number + " is in no record of DUPWARD.DAT: the caller is registered" + told;
    case RunOutcome::kLockout:
      return found + ": the caller is locked out" + told;
    case RunOutcome::kQuiet:
      return found + ": the sysop is alerted, the caller is not told";
    case RunOutcome::kUnsure:
      break;
  }
  return found + ": DupWard is unsure and only shows " +
         Visible(Announcement(Disposition::kUnsure).front());
}

// The size of the file `name` stands for, as `env` sees it; 0 for none.
uint64_t SizeOf(Env& env, std::string_view name) {
  // A file that cannot be opened counts as empty, so AppendedFrom later reads one the run creates
  // from its first byte.
  try {
    return env.Open(name, OpenMode::kRead)->Size();
  } catch (const Failure&) {
    return 0;
  }
}

// What the rehearsed run appended to its console's file `name` from byte
// `from` on, which its writes left readable in `dry`.
std::string AppendedFrom(Env& dry, std::string_view name, uint64_t from) {
  // A failure partway keeps the bytes already read.
  std::string bytes;
  try {
    const std::unique_ptr<File> file = dry.Open(name, OpenMode::kRead);
    file->Seek(from);
    char buffer[4096];
    while (const size_t got = file->Read(buffer, sizeof buffer)) bytes.append(buffer, got);
  } catch (const Failure&) {
  }
  return bytes;
}

}  // namespace

RehearsedCall RehearseCall(Env& env) {
  DryRunEnv dry(env, DeniedWords());
  const std::optional<std::string> console_file = ConsoleFileName(env);
  // Must be measured before Run, which may append to this file. If it holds 500 bytes now and 620
  // afterwards, only bytes 500 to 619 belong to the rehearsed call.
  const uint64_t console_size = console_file ? SizeOf(dry, *console_file) : 0;
  RehearsedCall call;
  call.record = Run(dry);
  call.writes = dry.writes();
  call.commands = dry.commands();
  call.console =
      PlainText(console_file ? AppendedFrom(dry, *console_file, console_size) + dry.console()
                             : dry.console());
  call.shown_failure = ShownFailure(call.console);
  return call;
}

bool CallFoundTheNumber(const RehearsedCall& call) {
  return WentThrough(call.record.step, Step::kDuplicate);
}

void ReportCall(CheckReport& report, const RehearsedCall& call, const CallFacts& facts) {
  report.Say("A call now: " + Outcome(call, facts));
  if (call.record.failure) report.Detail("because: " + MarkInvisible(*call.record.failure));
  // An absent outcome also differs from kRegistered, so a run that ended early still shows the
  // matching line.
  if (facts.match && !call.record.failure && call.record.outcome != RunOutcome::kRegistered) {
    report.Detail("line " + std::to_string(facts.match->line) + ": " + Visible(facts.match->text));
  }
  if (call.writes.empty()) report.Detail("it writes no file");
  for (const RehearsedWrite& write : call.writes) {
    // The note an entry leaves of itself first is DupWard's own affair.
    if (IsIntentName(write.path)) continue;
    std::string words = write.created ? "it creates " : "it writes ";
    words += write.path;
    // A newly created file gets its count even at 0 bytes; an existing one only when something was
    // written.
    if (write.created || write.bytes_written > 0) {
      words += " (" + Counted(write.bytes_written, "byte", "bytes") + ")";
    }
    report.Detail(words);
  }
  if (call.commands.empty()) {
    report.Detail("it runs no command");
  } else {
    report.Detail("it runs " + Counted(call.commands.size(), "command", "commands") + " with " +
                  MarkInvisible(call.commands.front().program) +
                  ", the first: " + MarkInvisible(call.commands.front().command_line));
  }
}

}  // namespace dupward
