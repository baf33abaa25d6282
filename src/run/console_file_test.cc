// The console's own file (DUPWARD_CONSOLE), as whole runs use it: what a
// redirected console would get, appended; and a file that cannot be opened
// fails the run as a console that is gone does, with the run log saying why.
#include <gtest/gtest.h>

#include <string>

#include "doubles/mem_env.h"
#include "entries.h"
#include "run/run.h"
#include "run_fixture.h"

namespace dupward {
namespace {

const std::string kEarlier = "an earlier run\r\n";

// Sets up a board for whole runs. With `known` the caller's number is already in DUPWARD.DAT, so
// the run meets a duplicate; without it no database file exists, so a test can take the file's
// presence afterwards as the sign of a registration.
void Board(MemEnv& env, const std::string& lockout_switch, bool known) {
  env.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
  env.environment["DUPWARD_LOG"] = "RUN.LOG";
  env.WriteFile("DUPWARD.CFG", ConfigBytes(lockout_switch));
  env.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  if (known) env.WriteFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
}

TEST(ConsoleFile, GetsWhatARedirectedConsoleGetsAppendedAndStandardOutputNothing) {
  const struct {
    const char* what;
    const char* lockout_switch;
    bool known;
  } cases[] = {{"registration", "Y", false}, {"lockout", "Y", true}, {"quiet", "N", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected text is not spelled out: a run with its standard output captured supplies it,
    // and the same board run with DUPWARD_CONSOLE set must match it byte for byte.
    MemEnv redirected;
    Board(redirected, c.lockout_switch, c.known);
    dupward::Run(redirected);

    MemEnv env;
    Board(env, c.lockout_switch, c.known);
    // Even on a terminal: the file is the console.
    env.stdout_is_terminal = env.stdin_is_terminal = true;
    env.terminal_rows = 50;
    env.MakeDirectory("NODE1");
    env.WriteFile("NODE1\\CONSOLE.LOG", kEarlier);
    // Drive and lower case differ from the name the file was written under, so the comparison
    // below holds only if both spellings reach the same file.
    env.environment["DUPWARD_CONSOLE"] = "c:\\node1\\console.log";
    dupward::Run(env);
    const std::string shown = env.ReadFile("NODE1\\CONSOLE.LOG").value_or("");
    EXPECT_EQ(shown, kEarlier + redirected.stdout_bytes);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(env.stdout_bytes, "");
    EXPECT_EQ(env.terminal_bytes, redirected.terminal_bytes);
    EXPECT_EQ(env.keys_waited, 0);
    // ReadFile gives an optional, so a file that neither run made compares equal too.
    for (const char* file : {"DUPWARD.DAT", "JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS", "RUN.LOG"}) {
      EXPECT_EQ(env.ReadFile(file), redirected.ReadFile(file)) << file;
    }
    // The next run's console follows this one's.
    const std::string first = redirected.stdout_bytes;
    // Captured output piles up over runs; clearing it lets the last expectation add up earlier
    // text, first run and second run. Both boards run again because the first run can change what
    // the second finds: a number registered then is a duplicate now.
    redirected.stdout_bytes.clear();
    dupward::Run(redirected);
    dupward::Run(env);
    EXPECT_EQ(env.ReadFile("NODE1\\CONSOLE.LOG"), kEarlier + first + redirected.stdout_bytes);
  }
}

TEST(ConsoleFile, OneThatCannotBeOpenedFailsTheRunAsAGoneConsoleAndTheLogSaysWhy) {
  const struct {
    const char* what;
    const char* name;
    bool read_only;
  } cases[] = {
      {"a missing folder", "NODIR\\CONSOLE.LOG", false},
      {"a read-only file", "CONSOLE.LOG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemEnv env;
    Board(env, "Y", false);
    env.environment["DUPWARD_CONSOLE"] = c.name;
    if (c.read_only) {
      env.WriteFile(c.name, kEarlier);
      env.SetReadOnly(c.name, true);
    }
    dupward::Run(env);
    EXPECT_FALSE(env.ReadFile("DUPWARD.DAT").has_value()) << "nothing is registered";
    EXPECT_TRUE(env.commands.empty());
    EXPECT_EQ(env.stdout_bytes, "");
    EXPECT_NE(env.stderr_bytes.find("DupWard stopped: cannot open \\"), std::string::npos)
        << env.stderr_bytes;
    const std::string log = env.ReadFile("RUN.LOG").value_or("");
    // The prefix stops at "cannot " because the reason that follows may differ between a missing
    // folder and a read-only file.
    EXPECT_TRUE(
        log.starts_with("1994-03-07 21:05:09 node \"\\\" failed at the console: no caller "
                        "read; DUPWARD_CONSOLE \"" +
                        std::string(c.name) + "\": cannot "))
        << log;
    if (c.read_only) {
      EXPECT_EQ(env.ReadFile(c.name), kEarlier);
    }
  }
}

}  // namespace
}  // namespace dupward
