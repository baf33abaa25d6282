// The run log, as whole runs write it: one line per run naming the outcome,
// or the failing step and its exact reason, and nothing else changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "entries.h"
#include "io/append_intent.h"
#include "platform/failure.h"
#include "run/run.h"
#include "run_fixture.h"

namespace dupward {
namespace {

const std::string kCaller = "caller \"JOHN SMITH\", number \"555-1234\"";
// The door folder of a board in memory is its root.
const std::string kAt = "1994-03-07 21:05:09 node \"\\\" ";
// A database in which the second record catches the caller.
const std::string kDatabase = "555-0001 ALICE Calling From Here\r\n" + kEarlierRecordOfTheNumber;
const std::string kCaught =
    "; caught by DUPWARD.DAT line 2 \"555-1234 FIRST CALLER Calling From Home\"";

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
  if (known) env.WriteFile("DUPWARD.DAT", kDatabase);
}

void InterpreterMissing(MemEnv& env) {
  env.on_command = [](const CommandCall&) {
    throw Failure(
        "cannot start the command interpreter /DOS/COMMAND.COM: No such file or directory");
  };
}

// Each command of a set exits with the next of `statuses`; the set's EXIT
// too.
void InterpreterExits(MemEnv& env, std::vector<int> statuses) {
  env.on_command = [&env, statuses, next = size_t{0}](const CommandCall&) mutable {
    env.command_exit_status = statuses.at(next++);
  };
}

// Every file of the board on a GlusterFS mount whose client graph holds
// `caching` above a client translator with strict-locks on, and whose
// command line gives `options`.
void OnGluster(MemEnv& env, const std::string& caching, const std::string& options) {
  env.mount_file_system = {FileSystemInfo::Kind::kFuse, "FUSE glusterfs", "rw,allow_other"};
  env.mount_files[".meta/graphs/active/volfile"] =
      "volume board-client-0\n    type protocol/client\n    option strict-locks on\nend-volume\n" +
      caching;
  env.mount_files[".meta/graphs/active/board-client-0/options/strict-locks"] = "on\n";
  env.mount_files[".meta/cmdline"] =
      "{ \"Cmdlinestr\": \"glusterfs --volfile-id=board " + options + " /board\" }";
}

const LogCase kCases[] = {
    {"registration", [](MemEnv& env) { Board(env, ConfigBytes("Y")); },
     kAt + "registered: " + kCaller},
    {"lockout", [](MemEnv& env) { Board(env, ConfigBytes("Y"), true); },
     kAt + "lockout: " + kCaller + kCaught},
    {"quiet", [](MemEnv& env) { Board(env, ConfigBytes("n"), true); },
     kAt + "quiet: " + kCaller + kCaught},
    {"unsure", [](MemEnv& env) { Board(env, ConfigBytes("Y "), true); },
     kAt + "unsure (DUPWARD.CFG line 5 is \"Y \"): " + kCaller + kCaught},
    {"a lockout whose echoes the port refuses",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"), true);
       env.command_exit_status = 1;
     },
     kAt +
         "lockout, caller not reached (an ECHO to COM1 ended with exit status 1; COM1 is not "
         "set): " +
         kCaller + kCaught},
    {"a registration whose second echo fails first",
     [](MemEnv& env) {
       Caller caller;
       caller.port = "2";
       Board(env, ConfigBytes("Y"), false, caller);
       env.environment["COM2"] = "/dev/ttyS1";
       InterpreterExits(env, {0, 2, 1, 0});
     },
     kAt +
         "registered, caller not reached (an ECHO to COM2 ended with exit status 2; COM2 is "
         "\"/dev/ttyS1\"): " +
         kCaller},
    {"only the EXIT exits with a status",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       InterpreterExits(env, {0, 0, 0, 1});
     },
     kAt + "registered: " + kCaller},
    {"the record's text made visible",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       env.WriteFile("DUPWARD.DAT", "x\r\n\r\n555-1234\tJO\x1b[2J\nX\r\n");
     },
     kAt + "lockout: " + kCaller +
         "; caught by DUPWARD.DAT line 3 \"555-1234<TAB>JO<0x1B>[2J<LF>X\""},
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
     kAt + "failed at the joker list: " + kCaller + kCaught +
         "; DUPWARD.CFG line 2 \"C:\\BBS\\JOKER.DAT\": cannot open \\BBS\\JOKER.DAT: No such file "
         "or directory"},
    {"callers log unusable",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS+.LOG"), true);
     },
     kAt + "failed at the callers log: " + kCaller + kCaught +
         "; DUPWARD.CFG line 3 \"CALLERS+.LOG\": unusable file name \"CALLERS+.LOG\""},
    {"sysop screen read-only in quiet mode",
     [](MemEnv& env) {
       Board(env, ConfigBytes("N"), true);
       env.WriteFile("SYSOP.BBS", "");
       env.SetReadOnly("SYSOP.BBS", true);
     },
     kAt + "failed at the sysop logon screen: " + kCaller + kCaught +
         "; DUPWARD.CFG line 4 \"SYSOP.BBS\": cannot open \\SYSOP.BBS: Permission denied"},
    {"interpreter missing at a lockout",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"), true);
       InterpreterMissing(env);
     },
     kAt + "failed at telling the caller of the lockout (the files are written): " + kCaller +
         kCaught +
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
    {"a lockout on a GlusterFS mount whose client answers writes before the server has them",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"), true);
       OnGluster(env, "volume board-write-behind\n    type performance/write-behind\nend-volume\n",
                 "--attribute-timeout=0 --entry-timeout=0 --fopen-keep-cache=off");
     },
     kAt + "lockout: " + kCaller + kCaught +
         "; warning: DUPWARD.DAT, the joker list, the callers log and the sysop logon screen are "
         "on a GlusterFS mount whose client has write-behind on: nodes on other hosts may miss "
         "what this one wrote; --check says what mends it"},
    // A registration uses DUPWARD.DAT alone, so only it is looked at.
    {"a registration on a GlusterFS mount whose client keeps attributes",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       OnGluster(env, "", "--attribute-timeout=2 --entry-timeout=0 --fopen-keep-cache=off");
     },
     kAt + "registered: " + kCaller +
         "; warning: DUPWARD.DAT is on a GlusterFS mount whose client has attribute-timeout 2: "
         "nodes on other hosts may miss what this one wrote; --check says what mends it"},
    {"a registration on a GlusterFS mount set up as the README says",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       OnGluster(env, "", "--attribute-timeout=0 --entry-timeout=0 --fopen-keep-cache=off");
     },
     kAt + "registered: " + kCaller},
    {"a registration on MooseFS, whose .params only root may read",
     [](MemEnv& env) {
       Board(env, ConfigBytes("Y"));
       env.mount_file_system = {FileSystemInfo::Kind::kFuse, "FUSE mfs", "rw,allow_other"};
       env.mount_files[".params"] = std::nullopt;
     },
     kAt + "registered: " + kCaller},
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
  // The log's entries leave their intent beside it (io/append_intent.h).
  std::erase_if(left.files, [](const auto& file) { return IsIntentName(file.first); });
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

// Each incident block reads the clock for its own date and time.  The log
// gives those of the first block the run wrote, as that block shows them
// (rounded to the second), and a registration a reading of its own.
TEST(RunLog, ItsTimeIsTheOneTheCallersLogOrTheAlertShows) {
  const struct {
    const char* what;
    const char* lockout_switch;
    bool known;
    const char* block_file;  // the file whose block gives the time, or nullptr
    std::string at;
  } cases[] = {
      {"lockout", "Y", true, "CALLERS.LOG", "1994-03-07 21:05:10 "},
      {"quiet", "N", true, "SYSOP.BBS", "1994-03-07 21:05:10 "},
      {"registration", "Y", false, nullptr, "1994-03-07 21:05:09 "},
  };
  for (const auto& c : cases) {
    MemEnv env;
    Board(env, ConfigBytes(c.lockout_switch), c.known);
    env.environment["DUPWARD_LOG"] = "RUN.LOG";
    env.clock.clear();
    for (int tenths : {94, 97, 112, 119, 120}) {
      env.clock.push_back(ClockReading{1994, 3, 7, 21, 5, tenths / 10, tenths % 10 * 100'000'000});
    }
    dupward::Run(env);
    EXPECT_TRUE(env.ReadFile("RUN.LOG")->starts_with(c.at))
        << c.what << ": " << *env.ReadFile("RUN.LOG");
    if (c.block_file) {
      EXPECT_NE(env.ReadFile(c.block_file)->find("Time Was " + c.at.substr(11, 8) + " When"),
                std::string::npos)
          << c.what;
      EXPECT_NE(env.ReadFile(c.block_file)->find("Account On 03-07-1994"), std::string::npos);
    }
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

// The log's own work is the second reading of the record that caught the
// caller, under DUPWARD.DAT's lock, and the log's line.  A failure of any of
// it never reaches the run, which shows, writes and starts exactly what it
// would without the log.  The line is there whole or not at all, and says
// so when the record could not be read again.
TEST(RunLog, AFailureInTheLogsOwnWorkNeverReachesTheRun) {
  auto prepare = [](MemEnv& board, bool logged) {
    Board(board, ConfigBytes("Y"), true);
    if (logged) board.environment["DUPWARD_LOG"] = "RUN.LOG";
  };
  MemEnv plain_board;
  prepare(plain_board, false);
  FaultInjectionEnv plain(plain_board);
  dupward::Run(plain);
  MemEnv clean;
  prepare(clean, true);
  FaultInjectionEnv counting(clean);
  dupward::Run(counting);
  const std::vector<OperationRecord>& logged = counting.operation_log;
  // The run's operations with the log are those without it, the second
  // reading put in after the search, and the log's at the end.
  long reading = 1;
  while (logged[reading - 1].operation == plain.operation_log[reading - 1].operation &&
         logged[reading - 1].file == plain.operation_log[reading - 1].file) {
    ++reading;
  }
  ASSERT_EQ(logged[reading - 1].file, "DUPWARD.DAT");
  const long log_opened = counting.Find(Operation::kOpen, "RUN.LOG");
  const long operations = static_cast<long>(logged.size());
  const long read_again =
      operations - (operations - log_opened + 1) - static_cast<long>(plain.operation_log.size());
  ASSERT_GT(read_again, 0);
  std::vector<long> log_work;
  for (long i = reading; i < reading + read_again; ++i) log_work.push_back(i);
  for (long i = log_opened; i <= operations; ++i) log_work.push_back(i);
  for (long fail_at : log_work) {
    for (size_t lands : {0u, 7u}) {
      MemEnv board;
      prepare(board, true);
      FaultInjectionEnv env(board);
      env.fail_at = {fail_at};
      env.failed_write_lands = lands;
      dupward::Run(env);
      EXPECT_EQ(LeftBy(board, "\\RUN.LOG"), LeftBy(clean, "\\RUN.LOG")) << fail_at;
      const std::string log = board.ReadFile("RUN.LOG").value_or("");
      if (fail_at < log_opened) {
        EXPECT_NE(log.find(": " + kCaller +
                           "; caught by a line of DUPWARD.DAT that could not be read again: "),
                  std::string::npos)
            << fail_at << ": " << log;
        EXPECT_EQ(log.find_first_of("\r\n"), log.size() - 2) << fail_at << ": " << log;
      } else {
        EXPECT_TRUE(log.empty() || log == *clean.ReadFile("RUN.LOG")) << fail_at << ": " << log;
      }
    }
  }
}

}  // namespace
}  // namespace dupward
