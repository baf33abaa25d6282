// The sysop's run log: when the environment entry DUPWARD_LOG names a file,
// every door run appends one line to it saying what the run did or where it
// failed and why, which the console's fixed messages cannot say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duplicates/incident_text.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "phonedb/journal.h"
#include "phonedb/phone_database.h"
#include "phonedb/record.h"
#include "platform/env.h"
#include "run/run_steps.h"

namespace dupward {

inline constexpr char kRunLogVariable[] = "DUPWARD_LOG";

// True when DUPWARD_LOG names a file, so a run's line will be appended.
bool RunLogKept(Env& env);

enum class RunOutcome { kRegistered, kLockout, kQuiet, kUnsure };

// How the log names `outcome`: "registered", "lockout", "quiet", "unsure".
const char* OutcomeWord(RunOutcome outcome);

// What run control tells the log as a run goes along.
struct RunRecord {
  // The step the run had reached when it ended (its row's words name it).
  Step step = Step::kStart;
  // How the run ended, once it reached the end of its path.
  std::optional<RunOutcome> outcome;
  std::optional<Config> config;
  // Drop-file lines 2 and 8 once the drop file has been read, and the port
  // line 12 chooses; nothing else of it is kept.
  std::optional<std::string> caller_name;
  std::optional<std::string> telephone;
  int port = 1;
  // The record of DUPWARD.DAT that holds the caller's number, once the
  // search has found it (read only when the log is kept).
  std::optional<FoundRecord> found;
  // The clock readings of the first incident block written: the callers
  // log's in lockout mode, the sysop alert's in quiet mode.  The line then
  // gives the time that block shows instead of a reading of its own.
  std::optional<IncidentReadings> incident;
  // The exit status of the first ECHO for the caller whose interpreter did
  // not exit with 0.
  std::optional<int> unreached_status;
  // The text of the first failure, when there was one.
  std::optional<std::string> failure;
  // The console's file (DUPWARD_CONSOLE) could not be opened: that is the
  // failure, whichever step first wrote to the console.
  bool console_file_failed = false;

  void TakeCaller(const DropFile& drop);
  // Keeps the first failure only: what follows it is its consequence.  Never
  // throws, so it can be called while a failure is being handled.
  void Fail(std::string_view text) noexcept;
};

// "2026-03-07 21:05:09": the date and time of `now`, the second as read.
std::string Timestamp(const ClockReading& now);
// The same as an incident block shows it: the date of its first sentence,
// and the time of its third, rounded to the nearest second as there.
std::string Timestamp(const IncidentReadings& incident);

// The folder the door runs in, which tells one node from another: the full
// path of the current folder.
std::string NodeFolder(Env& env);

// The line the log gets for `record`, read at `now` (unless the record
// carries an incident's readings), without its line end.
std::string RunLogLine(Env& env, const RunRecord& record, const ClockReading& now);

// Appends the line for `record` to the file DUPWARD_LOG names, when it names
// one, under the file's lock.  A log that cannot be written is skipped:
// never throws, writes nothing to the console.
void AppendRunLog(Env& env, const RunRecord& record) noexcept;

// Lines of their own for what the sysop's commands and a roll-back change,
// read at `now`, without line ends, and appended as AppendRunLog appends.

// A journal that a run which took DUPWARD.DAT's lock found and settled:
// what the sysop is told, and the log's line of it.
std::string JournalWords(const JournalSettled& settled);
std::string JournalLogLine(const JournalSettled& settled, const ClockReading& now);
void AppendJournalLog(Env& env, const JournalSettled& settled) noexcept;

// The most records a --forget line names one by one.
inline constexpr size_t kMostRecordsNamed = 20;

// The `removed` records --forget NUMBER removed: `named`, the first of them
// in file order, are named one by one (at most kMostRecordsNamed).
std::string ForgetLogLine(std::string_view number, const std::vector<Record>& named, size_t removed,
                          const ClockReading& now);
void AppendForgetLog(Env& env, std::string_view number, const std::vector<Record>& named,
                     size_t removed) noexcept;

// A --forget NUMBER that refused to rewrite DUPWARD.DAT, and why.
std::string ForgetRefusedLogLine(std::string_view number, std::string_view why,
                                 const ClockReading& now);
void AppendForgetRefusedLog(Env& env, std::string_view number, std::string_view why) noexcept;

}  // namespace dupward
