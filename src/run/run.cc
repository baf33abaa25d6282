#include "run/run.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/console.h"
#include "io/console_file.h"
#include "notify/caller_notifier.h"
#include "phonedb/phone_database.h"
#include "platform/failure.h"
#include "run/dispositions.h"
#include "run/error_scope.h"
#include "run/run_log.h"
#include "run/run_steps.h"
#include "run/scope_handlers.h"

namespace dupward {
namespace {

Ending RunStages(Env& env, Console& console, RunCursor& cursor, RunRecord& record) {
  console.Clear();
  cursor.Advance(Step::kConfig);
  const Config config = ReadConfig(env);
  record.config = config;
  console.ShowOpeningBanner();

  cursor.Advance(Step::kDropFile);
  const DropFile drop = ReadDropFile(env, config.drop_file_name());
  record.TakeCaller(drop);
  cursor.Advance(Step::kPhoneDatabase);
  // The log names the record that caught the caller; without a log, the
  // search is all a find costs.
  FoundRecord found;
  const bool logged = RunLogKept(env);
  const auto log_journal = [&](const JournalSettled& settled) { AppendJournalLog(env, settled); };
  if (FindOrRegisterCaller(env, drop, logged ? &found : nullptr, log_journal) ==
      CallerCheck::kRegistered) {
    console.PrintLine("");
    console.SetColour(colour::kLightCyan);
    console.PrintLine(kRegisteredMessage);
    cursor.Advance(Step::kNewNumberNotice);
    record.unreached_status = NotifyNewNumber(env, console, drop);
    record.outcome = RunOutcome::kRegistered;
    return Ending::kEmptyLineThenCredits;
  }
  if (logged) record.found = found;
  return DisposeOfDuplicate(env, console, cursor, config, drop, record);
}

void End(Console& console, Ending ending) {
  if (ending == Ending::kEmptyLineThenCredits) console.PrintLine("");
  console.ShowClosingCredits();
}

// Nothing catches failures any more: say what happened on a line of its own
// and, when someone is at the console, wait for them to see it.  Never throws.
void ReportUncaught(Env& env, std::string_view what) noexcept {
  try {
    const std::string report = "\r\nDupWard stopped: " + std::string(what) + "\r\n";
    try {
      env.WriteStdout(report);
    } catch (const std::exception&) {
      env.WriteStderr(report);
    }
    // After a hang-up no one is there to press the key.
    if (env.StdinIsTerminal() && env.StdoutIsTerminal() && !env.TerminationRequested()) {
      try {
        env.WriteStdout("\r\nHit any key to return to system");
      } catch (const std::exception&) {
      }
      env.WaitForKey();
    }
  } catch (...) {
    // Even the report could not be made (no memory left): end quietly.
  }
}

// The run on `env`, whose console is `console_file` when one is kept.
RunRecord RunOn(Env& env, const ConsoleFileEnv* console_file) {
  Console console(env);
  RunCursor cursor;
  RunRecord record;
  if (console_file && console_file->failure()) {
    // Every console line fails from the first on, as a console that is gone
    // fails them; the log names the file instead of the step that met it.
    record.console_file_failed = true;
    record.Fail(*console_file->failure());
  }
  try {
    try {
      End(console, RunStages(env, console, cursor, record));
    } catch (const Failure& failure) {
      record.Fail(failure.what());
      if (cursor.scope() == ErrorScope::kNone) throw;
      // From here on a failure is no longer caught by any scope.
      End(console, RunScopeHandler(cursor, console));
    }
  } catch (const std::exception& failure) {
    // A Failure after the handler started, or anything that is no Failure at
    // all (no memory, a fault of the program itself): no scope handles it.
    record.Fail(failure.what());
    ReportUncaught(env, failure.what());
  } catch (...) {
    record.Fail("unknown failure");
    ReportUncaught(env, "unknown failure");
  }
  console.Release();
  record.step = cursor.row().step;
  AppendRunLog(env, record);
  return record;
}

}  // namespace

RunRecord Run(Env& env) {
  if (const std::optional<std::string> name = ConsoleFileName(env)) {
    ConsoleFileEnv console_file(env, *name);
    return RunOn(console_file, &console_file);
  }
  return RunOn(env, nullptr);
}

}  // namespace dupward
