#include "run/run_log.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>

#include "io/console_file.h"
#include "io/text_file.h"
#include "io/visible_text.h"
#include "notify/caller_notifier.h"
#include "phonedb/phone_database.h"
#include "platform/path_parts.h"
#include "run/mount_reading.h"

namespace dupward {
namespace {

std::string DateOf(const ClockReading& reading) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", reading.year, reading.month, reading.day);
  return text;
}

}  // namespace

const char* OutcomeWord(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kRegistered:
      return "registered";
    case RunOutcome::kLockout:
      return "lockout";
    case RunOutcome::kQuiet:
      return "quiet";
    case RunOutcome::kUnsure:
      break;
  }
  return "unsure";
}

namespace {

std::string ConfigLine(const RunRecord& record, int number) {
  std::string text = "DUPWARD.CFG line " + std::to_string(number);
  if (record.config) {
    text += ' ';
    text += Visible(record.config->lines[static_cast<size_t>(number - 1)]);
  }
  return text;
}

// The file or program the failing step used, as the sysop configured it.
std::string StepName(Env& env, const RunRecord& record) {
  const StepRow& row = RowOf(record.step);
  if (row.config_line != 0) return ConfigLine(record, row.config_line);
  if (row.file) return row.file;
  if (!row.interpreter) return "the console";
  if (std::optional<std::string> comspec = env.GetEnvironment("COMSPEC")) {
    return "COMSPEC " + Visible(*comspec);
  }
  return "COMSPEC not set, so " + Visible(CommandInterpreter(env));
}

// "caller not reached (an ECHO to COM1 ended with exit status 1; COM1 is not
// set)": where the interpreter sent the text, as the environment says.
std::string NotReached(Env& env, const RunRecord& record) {
  const ComPortRoute route = env.RouteComPort(record.port);
  const std::string port = "COM" + std::to_string(record.port);
  std::string text = "caller not reached (an ECHO to " + port + " ended with exit status " +
                     std::to_string(*record.unreached_status);
  // Where COM<n> is the system's own device, no entry maps it.
  if (!route.variable.empty()) {
    text += "; " + route.variable +
            (route.device ? " is " + Visible(*route.device) : std::string(" is not set"));
  }
  return text + ")";
}

// "; caught by DUPWARD.DAT line 2 \"...\"", or why that line is not known.
std::string CaughtBy(const FoundRecord& found) {
  if (found.line) {
    return std::string("; caught by ") + kPhoneDatabaseName + " line " +
           std::to_string(found.line->line) + " " + Visible(found.line->text);
  }
  return std::string("; caught by a line of ") + kPhoneDatabaseName +
         " that could not be read again: " + MarkInvisible(found.unread_because);
}

// Appends the line `line_at` makes for the time now to the file DUPWARD_LOG
// names, when it names one, under the file's lock.  A log that cannot be
// written is skipped: the log is for the sysop's convenience, and what it
// tells of has been done.
void AppendLogLine(Env& env,
                   const std::function<std::string(const ClockReading& now)>& line_at) noexcept {
  try {
    const std::optional<std::string> name = env.GetEnvironment(kRunLogVariable);
    if (!name || name->empty()) return;
    const std::string line = line_at(env.Now());
    LineAppender log(env, *name);
    log.AddLine({line});
    log.Close();
  } catch (...) {
  }
}

}  // namespace

bool RunLogKept(Env& env) {
  const std::optional<std::string> name = env.GetEnvironment(kRunLogVariable);
  return name && !name->empty();
}

std::string Timestamp(const ClockReading& now) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
  return DateOf(now) + " " + time;
}

std::string Timestamp(const IncidentReadings& incident) {
  return DateOf(incident.date) + " " + TimeText(incident.time);
}

std::string NodeFolder(Env& env) {
  // The system's full path for a name in the current folder, which needs
  // nothing there.
  return FolderOf(env.Examine(kConfigFileName, NameSyntax::kSystem).full_path);
}

void RunRecord::TakeCaller(const DropFile& drop) {
  caller_name = std::string(CallerField(drop.caller_name()));
  telephone = std::string(CallerField(drop.telephone()));
  port = PortNumber(drop.port());
}

void RunRecord::Fail(std::string_view text) noexcept {
  try {
    if (!failure) failure = std::string(text);
  } catch (...) {
    // No memory for the text: the log then tells the step without it.
  }
}

std::string RunLogLine(Env& env, const RunRecord& record, const ClockReading& now) {
  std::string line = (record.incident ? Timestamp(*record.incident) : Timestamp(now)) + " node " +
                     Visible(NodeFolder(env)) + " ";
  if (record.failure && record.console_file_failed) {
    line += "failed at the console";
  } else if (record.failure) {
    line += std::string("failed at ") + RowOf(record.step).words;
  } else if (record.outcome) {
    line += OutcomeWord(*record.outcome);
    if (*record.outcome == RunOutcome::kUnsure && record.config) {
      line += " (DUPWARD.CFG line 5 is " + Visible(record.config->lockout_switch()) + ")";
    }
  } else {
    line += "ended early";
  }
  if (record.unreached_status) line += ", " + NotReached(env, record);
  line += ": ";
  if (record.caller_name && record.telephone) {
    line += "caller " + Visible(*record.caller_name) + ", number " + Visible(*record.telephone);
  } else {
    line += "no caller read";
  }
  if (record.found) line += CaughtBy(*record.found);
  if (record.failure) {
    const std::optional<std::string> console = env.GetEnvironment(kConsoleFileVariable);
    line += "; " +
            (record.console_file_failed
                 ? std::string(kConsoleFileVariable) + " " + Visible(console.value_or(""))
                 : StepName(env, record)) +
            ": " + MarkInvisible(*record.failure);
  }
  // The run went as on any disk, but the sysop should know that nodes on
  // other hosts may not see what it wrote.
  // (Only the files the run got to: each look-up on such a mount costs a
  // trip to its server.)
  if (const std::optional<std::string> warning =
          SharedMountWarning(env, record.config,
                             WentThrough(record.step, Step::kJokerList) ||
                                 WentThrough(record.step, Step::kQuietScreen))) {
    line += "; " + MarkInvisible(*warning);
  }
  return line;
}

void AppendRunLog(Env& env, const RunRecord& record) noexcept {
  AppendLogLine(env, [&](const ClockReading& now) { return RunLogLine(env, record, now); });
}

std::string JournalWords(const JournalSettled& settled) {
  const std::string journal = MarkInvisible(settled.journal);
  if (!settled.rolled_back) {
    return "set " + journal + " aside as " + MarkInvisible(settled.set_aside) +
           " without acting on it: " + MarkInvisible(settled.why) +
           "; DUPWARD.DAT was left as it is: look at it with --find, compare it with "
           "DUPWARD.BAK (DUPWARD.DAT before the last --forget), and remove " +
           MarkInvisible(LastPart(settled.set_aside)) + " once it is as it should be";
  }
  return "rolled back: DUPWARD.DAT is as it was before a --forget that did not finish (" + journal +
         " put back its bytes from byte " + std::to_string(settled.from) + " on; " +
         std::to_string(settled.size) + " bytes in all)";
}

std::string JournalLogLine(const JournalSettled& settled, const ClockReading& now) {
  return Timestamp(now) + " " + JournalWords(settled);
}

void AppendJournalLog(Env& env, const JournalSettled& settled) noexcept {
  AppendLogLine(env, [&](const ClockReading& now) { return JournalLogLine(settled, now); });
}

std::string ForgetLogLine(std::string_view number, const std::vector<Record>& named, size_t removed,
                          const ClockReading& now) {
  std::string line = Timestamp(now) + " --forget " + Visible(number) + ": removed " +
                     std::to_string(removed) + (removed == 1 ? " record: " : " records: ");
  const size_t shown = std::min({named.size(), removed, kMostRecordsNamed});
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) line += ", ";
    line += "line " + std::to_string(named[i].line) + " " + Visible(named[i].text);
  }
  if (shown < removed) {
    line += ", and " + std::to_string(removed - shown) + " more (DUPWARD.BAK holds them)";
  }
  return line;
}

std::string ForgetRefusedLogLine(std::string_view number, std::string_view why,
                                 const ClockReading& now) {
  return Timestamp(now) + " --forget " + Visible(number) +
         ": nothing removed: " + MarkInvisible(why);
}

void AppendForgetRefusedLog(Env& env, std::string_view number, std::string_view why) noexcept {
  AppendLogLine(env,
                [&](const ClockReading& now) { return ForgetRefusedLogLine(number, why, now); });
}

void AppendForgetLog(Env& env, std::string_view number, const std::vector<Record>& named,
                     size_t removed) noexcept {
  AppendLogLine(
      env, [&](const ClockReading& now) { return ForgetLogLine(number, named, removed, now); });
}

}  // namespace dupward
