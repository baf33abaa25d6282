// The sysop's run log: when the environment entry DUPWARD_LOG names a file,
// every door run appends one line to it saying what the run did or where it
// failed and why, which the console's fixed messages cannot say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "phonedb/journal.h"
#include "platform/env.h"
#include "sysop/records.h"

namespace dupward {

inline constexpr char kRunLogVariable[] = "DUPWARD_LOG";

// The steps of a door run, each with the one file or program it uses.
enum class RunStep {
  kConfig,           // DUPWARD.CFG
  kDropFile,         // DUPWARD.CFG line 1
  kPhoneDatabase,    // DUPWARD.DAT
  kNewNumberNotice,  // the command interpreter
  kDuplicate,        // choosing what to do about a duplicate
  kJokerList,        // DUPWARD.CFG line 2
  kCallersLog,       // DUPWARD.CFG line 3
  kSysopScreen,      // DUPWARD.CFG line 4
  kLockoutNotice,    // the command interpreter
};

enum class RunOutcome { kRegistered, kLockout, kQuiet, kUnsure };

// What run control tells the log as a run goes along.
struct RunRecord {
  // The step the run had reached when it ended.
  RunStep step = RunStep::kConfig;
  // How the run ended, once it reached the end of its path.
  std::optional<RunOutcome> outcome;
  std::optional<Config> config;
  // Drop-file lines 2 and 8 once the drop file has been read; nothing else
  // of it is kept.
  std::optional<std::string> caller_name;
  std::optional<std::string> telephone;
  // The text of the first failure, when there was one.
  std::optional<std::string> failure;

  void TakeCaller(const DropFile& drop);
  // Keeps the first failure only: what follows it is its consequence.  Never
  // throws, so it can be called while a failure is being handled.
  void Fail(std::string_view text) noexcept;
};

// The line the log gets for `record`, read at `now`, without its line end.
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

}  // namespace dupward
