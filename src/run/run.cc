#include "run/run.h"

#include <exception>
#include <string>

#include "duplicates/disposition.h"
#include "inputs/config.h"
#include "inputs/drop_file.h"
#include "io/console.h"
#include "notify/caller_notifier.h"
#include "phonedb/phone_database.h"
#include "run/error_scope.h"

namespace dupward {
namespace {

Ending RunStages(Env& env, Console& console, ErrorScopes& scopes) {
  console.Clear();
  scopes.Activate(ErrorScope::kConfig);
  const Config config = ReadConfig(env);
  console.ShowOpeningBanner();

  scopes.Activate(ErrorScope::kDropFile);
  const DropFile drop = ReadDropFile(env, config.drop_file_name());
  if (CheckCaller(env, console, drop) == CallerCheck::kRegistered) {
    NotifyNewNumber(env, console, drop);
    return Ending::kGap;
  }
  return DisposeOfDuplicate(env, console, scopes, config, drop);
}

void End(Console& console, Ending ending) {
  if (ending == Ending::kGap) console.PrintLine("");
  console.ShowClosingCredits();
}

// Nothing catches failures any more: say what happened on a line of its own
// and, when someone is at the console, wait for them to see it.
void ReportUncaught(Env& env, const std::exception& failure) {
  const std::string report = std::string("\r\nDupWard stopped: ") + failure.what() + "\r\n";
  try {
    env.WriteStdout(report);
  } catch (const std::exception&) {
    env.WriteStderr(report);
  }
  if (env.StdinIsTerminal() && env.StdoutIsTerminal()) {
    try {
      env.WriteStdout("\r\nHit any key to return to system");
    } catch (const std::exception&) {
    }
    env.WaitForKey();
  }
}

}  // namespace

void Run(Env& env) {
  Console console(env);
  ErrorScopes scopes;
  try {
    try {
      End(console, RunStages(env, console, scopes));
    } catch (const std::exception&) {
      if (scopes.active() == ErrorScope::kNone) throw;
      // From here on a failure is no longer caught by any scope.
      End(console, RunScopeHandler(scopes.active(), console));
    }
  } catch (const std::exception& failure) {
    ReportUncaught(env, failure);
  }
  console.Release();
}

}  // namespace dupward
