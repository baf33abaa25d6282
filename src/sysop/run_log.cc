/*
 * Turns what a door run recorded about itself into one line of text and appends it to the log the
 * environment names. Run control fills a RunRecord along the way, with the step reached, the
 * caller, the outcome and the first failure. At the end AppendRunLog reads the clock, lets
 * RunLogLine build the line and writes it. A failure outranks an outcome, and a record with
 * neither is logged as ended early.
 */
#include "sysop/run_log.h"

#include <cstdio>
#include <exception>

#include "io/text_file.h"
#include "notify/caller_notifier.h"
#include "phonedb/phone_database.h"
#include "sysop/visible_text.h"

namespace dupward {
namespace {

std::string Timestamp(const ClockReading& now) {
  // A four-digit year gives 19 characters and the terminating null; snprintf cuts anything longer
  // to fit.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

const char* OutcomeWord(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kRegistered:
      return "registered";
    case RunOutcome::kLockout:
      return "lockout";
    case RunOutcome::kQuiet:
      return "quiet";
    case RunOutcome::kUnsure:
      // Leaves the switch so that the return below also serves a value outside the enumeration.
      break;
  }
  return "unsure";
}

}  // namespace

const char* StepWords(RunStep step) {
  switch (step) {
    case RunStep::kConfig:
      return "DUPWARD.CFG";
    case RunStep::kDropFile:
      return "the drop file";
    case RunStep::kPhoneDatabase:
      return "DUPWARD.DAT";
    case RunStep::kNewNumberNotice:
      return "telling the caller of the registration (the number is registered)";
    case RunStep::kDuplicate:
      return "announcing the duplicate";
    case RunStep::kJokerList:
      return "the joker list";
    case RunStep::kCallersLog:
      return "the callers log";
    case RunStep::kSysopScreen:
      return "the sysop logon screen";
    case RunStep::kLockoutNotice:
      break;
  }
  return "telling the caller of the lockout (the files are written)";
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
  switch (record.step) {
    case RunStep::kConfig:
      return kConfigFileName;
    case RunStep::kDropFile:
      return ConfigLine(record, 1);
    case RunStep::kPhoneDatabase:
      return kPhoneDatabaseName;
    case RunStep::kJokerList:
      return ConfigLine(record, 2);
    case RunStep::kCallersLog:
      return ConfigLine(record, 3);
    case RunStep::kSysopScreen:
      return ConfigLine(record, 4);
    case RunStep::kNewNumberNotice:
    case RunStep::kLockoutNotice:
      // With COMSPEC unset, the log names the interpreter that is used in its place.
      if (std::optional<std::string> comspec = env.GetEnvironment("COMSPEC")) {
        return "COMSPEC " + Visible(*comspec);
      }
      return "COMSPEC not set, so " + Visible(CommandInterpreter(env));
    case RunStep::kDuplicate:
      break;
  }
  return "the console";
}

}  // namespace

void RunRecord::TakeCaller(const DropFile& drop) {
  caller_name = std::string(CallerField(drop.caller_name()));
  telephone = std::string(CallerField(drop.telephone()));
}

void RunRecord::Fail(std::string_view text) noexcept {
  try {
    // The copy may run out of memory, and an exception leaving a noexcept function would end the
    // program.
    if (!failure) failure = std::string(text);
  } catch (...) {
    // No memory for the text: the log then tells the step without it.
  }
}

std::string RunLogLine(Env& env, const RunRecord& record, const ClockReading& now) {
  std::string line = Timestamp(now) + " ";
  if (record.failure) {
    line += std::string("failed at ") + StepWords(record.step);
  } else if (record.outcome) {
    line += OutcomeWord(*record.outcome);
    if (*record.outcome == RunOutcome::kUnsure && record.config) {
      line += " (DUPWARD.CFG line 5 is " + Visible(record.config->lockout_switch()) + ")";
    }
  } else {
    line += "ended early";
  }
  line += ": ";
  if (record.caller_name && record.telephone) {
    line += "caller " + Visible(*record.caller_name) + ", number " + Visible(*record.telephone);
  } else {
    line += "no caller read";
  }
  if (record.failure) line += "; " + StepName(env, record) + ": " + MarkInvisible(*record.failure);
  return line;
}

void AppendRunLog(Env& env, const RunRecord& record) noexcept {
  try {
    const std::optional<std::string> name = env.GetEnvironment(kRunLogVariable);
    if (!name || name->empty()) return;
    // Built before the log is opened, so a failure while composing the line leaves the file
    // untouched.
    const std::string line = RunLogLine(env, record, env.Now());
    LineAppender log(env, *name);
    log.AddLine({line});
    log.Close();
  } catch (...) {
    // The log is for the sysop's convenience; the run has already ended.
  }
}

}  // namespace dupward
