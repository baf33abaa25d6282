// DupWard: keeps each telephone number down to one account on the BBS.  The
// BBS starts it without arguments for the caller on line; the sysop starts
// it with one of the sysop's options to look after the node.
#include <exception>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "io/sysop_output.h"
#include "platform/env.h"
#include "run/run.h"
#include "sysop/arguments.h"
#include "sysop/records.h"

namespace {

// Runs the sysop command `arguments` names and returns its exit status.
int RunSysopCommand(dupward::Env& env, const dupward::Arguments& arguments) {
  using dupward::SysopCommand;
  switch (arguments.command) {
    case SysopCommand::kHelp:
      env.WriteStdout(dupward::UsageText());
      return 0;
    case SysopCommand::kVersion:
      env.WriteStdout(dupward::kVersionText);
      return 0;
    case SysopCommand::kCheck:
      return dupward::CheckNode(env);
    case SysopCommand::kFind:
      return dupward::FindRecords(env, arguments.number);
    case SysopCommand::kForget:
      return dupward::ForgetRecords(env, arguments.number);
    case SysopCommand::kMistake:
      env.WriteStderr("dupward: " + arguments.mistake + "\n" + dupward::UsageText());
      return 1;
    case SysopCommand::kNone:
      break;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const dupward::Arguments arguments = dupward::ReadArguments(args);
  if (arguments.command == dupward::SysopCommand::kNone) {
    try {
      const auto env = dupward::NewSystemEnv();
      dupward::Run(*env);
    } catch (...) {
      // Run reports every failure itself; nothing may turn into a crash.
    }
    return 0;
  }
  try {
    const auto env = dupward::NewSystemEnv();
    try {
      return RunSysopCommand(*env, arguments);
    } catch (const std::exception& failure) {
      env->WriteStderr(std::string("dupward: ") + failure.what() + "\n");
    }
  } catch (...) {
  }
  return 1;
}
