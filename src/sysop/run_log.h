// The sysop's run log: when the environment entry DUPWARD_LOG names a file,
// every door run appends one line to it saying what the run did or where it
// failed and why, which the console's fixed messages cannot say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "platform/env.h"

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

// How the log names `step`: "DUPWARD.DAT", "the joker list", ...
const char* StepWords(RunStep step);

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

}  // namespace dupward
