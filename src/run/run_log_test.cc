// The run log, as whole runs write it: one line per run naming the outcome,
// or the failing step and its exact reason, and nothing else changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "entries.h"
#include "platform/failure.h"
#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "run/run.h"
#include "run_fixture.h"

namespace dupward {
namespace {

const std::string kCaller = "caller \"JOHN SMITH\", number \"555-1234\"";
const std::string kAt = "1994-03-07 21:05:09 ";

// A board of one test: the files, the interpreter and the caller.
struct LogCase {
  const char* what;
  std::function<void(MemEnv&)> prepare;
  std::string line;  // the log line, without its line end
};

void Board(MemEnv& env, const std::string& config, bool known = false, Caller caller = {}) {
  env.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
  env.WriteFile("DUPWARD.CFG", config);
  env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
  if (known) env.WriteFile("DUPWARD.DAT", kCallerRecord);
}

void InterpreterMissing(MemEnv& env) {
  env.on_command = [](const CommandCall&) {
    throw Failure(
        "cannot start the command interpreter /DOS/COMMAND.COM: No such file or directory");
  };
}

const LogCase kCases[] = {
    {"registration", [](MemEnv& env) { Board(env, ConfigBytes("Y")); },
     kAt + "registered: " + kCaller},
    {"lockout", [](MemEnv& env) { Board(env, ConfigBytes("Y"), true); },
     kAt + "lockout: " + kCaller},
    {"quiet", [](MemEnv& env) { Board(env, ConfigBytes("n"), true); }, kAt + "quiet: " + kCaller},
    {"unsure", [](MemEnv& env) { Board(env, ConfigBytes("Y "), true); },
     kAt + "unsure (DUPWARD.CFG line 5 is \"Y \"): " + kCaller},
    {"no DUPWARD.CFG", [](MemEnv&) {},
     kAt + "failed at DUPWARD.CFG: no caller read; DUPWARD.CFG: cannot open \\DUPWARD.CFG: No "
           "such file or directory"},
    {"four-line DUPWARD.CFG",
     [](MemEnv& env) { env.WriteFile("DUPWARD.CFG", "A\r\nB\r\nC\r\nD\r\n"); },
     kAt + "failed at DUPWARD.CFG: no caller read; DUPWARD.CFG: DUPWARD.CFG ends after line 4 of "
           "the 5 needed"},
    {"drop file in a missing folder",
     [](MemEnv& env) { Board(env, ConfigBytes("Y", "C:\\NODE9\\TRIBBS.SYS")); },
     kAt + "failed at the drop file: no caller read; DUPWARD.CFG line 1 \"C:\\NODE9\\TRIBBS.SYS\": "
           "cannot open \\NODE9\\TRIBBS.SYS: No such file or directory"},
    {"nineteen-line drop file",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       std::string bytes = DropFileBytes(Caller{});
       env.WriteFile("TRIBBS.SYS", bytes.substr(0, bytes.rfind("FIELD 20")));
     },
     kAt + "failed at the drop file: no caller read; DUPWARD.CFG line 1 \"TRIBBS.SYS\": "
           "TRIBBS.SYS ends after line 19 of the 20 needed"},
    {"DUPWARD.DAT read-only",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"), true);
       env.SetReadOnly("DUPWARD.DAT", true);
     },
     kAt + "failed at DUPWARD.DAT: " + kCaller +
         "; DUPWARD.DAT: cannot open \\DUPWARD.DAT: Permission denied"},
    {"interpreter missing after a registration",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       InterpreterMissing(env);
     },
     kAt +
         "failed at telling the caller of the registration (the number is registered): " + kCaller +
         "; COMSPEC \"C:\\DOS\\COMMAND.COM\": cannot start the command interpreter "
         "/DOS/COMMAND.COM: No such file or directory"},
    {"joker list in a missing folder",
     [](MemEnv& env) { Board(env, ConfigBytes("Y", "TRIBBS.SYS", "C:\\BBS\\JOKER.DAT"), true); },
     kAt + "failed at the joker list: " + kCaller +
         "; DUPWARD.CFG line 2 \"C:\\BBS\\JOKER.DAT\": cannot open \\BBS\\JOKER.DAT: No such file "
         "or directory"},
    {"callers log unusable",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS+.LOG"), true);
     },
     kAt + "failed at the callers log: " + kCaller +
         "; DUPWARD.CFG line 3 \"CALLERS+.LOG\": unusable file name \"CALLERS+.LOG\""},
    {"sysop screen read-only in quiet mode",
     [](MemEnv& env) {
       Board(env, ConfigBytes("N"), true);
       env.WriteFile("SYSOP.BBS", "");
       env.SetReadOnly("SYSOP.BBS", true);
     },
     kAt + "failed at the sysop logon screen: " + kCaller +
         "; DUPWARD.CFG line 4 \"SYSOP.BBS\": cannot open \\SYSOP.BBS: Permission denied"},
    {"interpreter missing at a lockout",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"), true);
       InterpreterMissing(env);
     },
     kAt + "failed at telling the caller of the lockout (the files are written): " + kCaller +
         "; COMSPEC \"C:\\DOS\\COMMAND.COM\": cannot start the command interpreter "
         "/DOS/COMMAND.COM: No such file or directory"},
    {"a caller's text made visible",
     [](MemEnv& env) {
       Caller caller;
       caller.name = "JO\x1b[2JHN";
       caller.telephone = "555-1234 ";
       Board(env, ConfigBytes("Y"), false, caller);
     },
     kAt + "registered: caller \"JO<0x1B>[2JHN\", number \"555-1234 \""},
    {"a drop file refused by its line, the password left out",
     [](MemEnv& env) {
       Caller caller;
       // A bare LF ends line 2, so the BBS's line 3 would run into it.
       caller.name = "JOHN\n" + std::string(kPassword);
       Board(env, ConfigBytes("Y"), false, caller);
     },
     kAt + "failed at the drop file: no caller read; DUPWARD.CFG line 1 \"TRIBBS.SYS\": line 2 of "
           "TRIBBS.SYS holds a LF that is not part of a CR LF, so the BBS's lines cannot be told "
           "apart"},
};

// Everything a run leaves, apart from the log.
struct Leftovers {
  std::string console;
  std::map<std::string, std::string> files;
  std::vector<std::string> commands;
  bool operator==(const Leftovers&) const = default;
};

Leftovers LeftBy(MemEnv& env, const std::string& log_name) {
  Leftovers left{env.stdout_bytes + env.terminal_bytes + env.stderr_bytes, env.Files(), {}};
  left.files.erase(log_name);
  for (const CommandCall& call : env.commands) left.commands.push_back(call.command_line);
  return left;
}

TEST(RunLog, OneLinePerRunWithTheOutcomeOrTheExactReason) {
  for (const LogCase& c : kCases) {
    MemEnv without_log;
    c.prepare(without_log);
    dupward::Run(without_log);

    MemEnv env;
    c.prepare(env);
    env.MakeDirectory("LOGS");
    env.WriteFile("LOGS\\RUN.LOG", "an earlier line\r\n");
    env.environment["DUPWARD_LOG"] = "c:\\logs\\run.log";
    dupward::Run(env);
    EXPECT_EQ(env.ReadFile("LOGS\\RUN.LOG"), "an earlier line\r\n" + c.line + "\r\n") << c.what;
    // The log changes nothing else a run does or shows.
    EXPECT_EQ(LeftBy(env, "\\LOGS\\RUN.LOG"), LeftBy(without_log, "")) << c.what;
    EXPECT_EQ(env.ReadFile("LOGS\\RUN.LOG")->find(kPassword), std::string::npos) << c.what;
  }
}

TEST(RunLog, ALogThatCannotBeWrittenIsSkipped) {
  const std::function<void(MemEnv&)> spoil[] = {
      [](MemEnv& env) { env.environment["DUPWARD_LOG"] = "NODIR\\RUN.LOG"; },
      [](MemEnv& env) { env.environment["DUPWARD_LOG"] = "RUN|LOG"; },
      [](MemEnv& env) { env.environment["DUPWARD_LOG"] = ""; },
      [](MemEnv& env) {
        env.environment["DUPWARD_LOG"] = "RUN.LOG";
        env.WriteFile("RUN.LOG", "kept\r\n");
        env.SetReadOnly("RUN.LOG", true);
      },
  };
  MemEnv plain;
  Board(plain, ConfigBytes("Y"), true);
  dupward::Run(plain);
  for (const auto& prepare : spoil) {
    MemEnv env;
    Board(env, ConfigBytes("Y"), true);
    prepare(env);
    const auto before = env.ReadFile("RUN.LOG");
    dupward::Run(env);
    EXPECT_EQ(env.ReadFile("RUN.LOG"), before);
    EXPECT_EQ(LeftBy(env, "\\RUN.LOG"), LeftBy(plain, ""));
  }
}

TEST(RunLog, AFailureWritingTheLogNeverReachesTheRun) {
  MemEnv clean;
  Board(clean, ConfigBytes("Y"), true);
  clean.environment["DUPWARD_LOG"] = "RUN.LOG";
  FaultInjectionEnv counting(clean);
  dupward::Run(counting);
  const long first = counting.Find(Operation::kOpen, "RUN.LOG");
  ASSERT_GT(first, 0);
  const long operations = static_cast<long>(counting.operation_log.size());
  for (long fail_at = first; fail_at <= operations; ++fail_at) {
    for (size_t lands : {0u, 7u}) {
      MemEnv board;
      Board(board, ConfigBytes("Y"), true);
      board.environment["DUPWARD_LOG"] = "RUN.LOG";
      FaultInjectionEnv env(board);
      env.fail_at = {fail_at};
      env.failed_write_lands = lands;
      dupward::Run(env);
      EXPECT_EQ(LeftBy(board, "\\RUN.LOG"), LeftBy(clean, "\\RUN.LOG")) << fail_at;
      // The line is there whole or not at all.
      const std::string log = board.ReadFile("RUN.LOG").value_or("");
      EXPECT_TRUE(log.empty() || log == *clean.ReadFile("RUN.LOG")) << fail_at << ": " << log;
    }
  }
}

}  // namespace
}  // namespace dupward
