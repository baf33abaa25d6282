// Duplicates found in whole runs: each disposition's console words, files and
// commands, and each stage's failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "entries.h"
#include "platform/failure.h"
#include "run/run.h"
#include "run_fixture.h"
#include "transcripts.h"

namespace dupward {
namespace {

using Lines = std::vector<std::string>;
using transcript::Coloured;
using transcript::Joined;

// What the run writes on MemEnv's clock.
const std::string kDate = "03-07-1994";
const std::string kTime = "21:05:09";

// A caller whose number is already in DUPWARD.DAT, on a fixed clock.
class DuplicateTest : public ::testing::Test {
 protected:
  // Standard output is a terminal here so that the colours are written, which ColouredLines needs
  // to pair lines with colours; a redirected console gets no escape sequences.
  DuplicateTest() {
    env.stdout_is_terminal = true;
    env.environment["COMSPEC"] = "COMMAND.COM";
    env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
    env.WriteFile("DUPWARD.DAT", kCallerRecord);
  }

  // Returns the console lines of this run alone, as the captured output is cleared first. Files
  // and recorded commands stay from one call to the next, which lets a test run twice on the same
  // board.
  Lines RunWith(const std::string& config) {
    env.WriteFile("DUPWARD.CFG", config);
    env.stdout_bytes.clear();
    dupward::Run(env);
    return ColouredLines(env.stdout_bytes);
  }

  Lines CommandLines() const {
    Lines lines;
    for (const CommandCall& call : env.commands) lines.push_back(call.command_line);
    return lines;
  }

  // Checks that the files do not exist, not that their contents are unchanged, so it suits names
  // the test has not written itself.
  void ExpectUntouched(std::initializer_list<const char*> names) {
    for (const char* name : names) EXPECT_FALSE(env.Exists(name)) << name;
  }

  MemEnv env;
  Caller caller;
};

TEST_F(DuplicateTest, LockoutWritesAllThreeFilesAndTellsTheCaller) {
  EXPECT_EQ(RunWith(ConfigBytes("Y")), Coloured(transcript::kLockedOutLines));
  EXPECT_EQ(env.ReadFile("JOKER.DAT"), kCallerJokerEntry);
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"), IncidentBlock(caller, kDate, kTime));
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), AlertBlock(caller, kLockoutClosingWords, kDate, kTime));
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kCallerRecord);
  EXPECT_EQ(CommandLines(), transcript::CommandLines(transcript::kLockoutTexts));
}

TEST_F(DuplicateTest, ASecondLockoutAddsASecondEntryAfterWhatTheFilesHeld) {
  // The joker list ends in 0x1A, the DOS end-of-file mark. The expected text has no such byte: the
  // new entries start where it stood, since text after it would be lost to a program that stops
  // reading there.
  env.WriteFile("JOKER.DAT", "EARLIER CALLER\r\nX\r\n\x1A");
  env.WriteFile("CALLERS.LOG", "old text without line end");
  // The switch is given in lower case and must still choose the lockout.
  RunWith(ConfigBytes("y"));
  RunWith(ConfigBytes("y"));
  EXPECT_EQ(env.ReadFile("JOKER.DAT"),
            "EARLIER CALLER\r\nX\r\n" + kCallerJokerEntry + kCallerJokerEntry);
  // The unended last line is ended before the first block.
  const std::string incident = IncidentBlock(caller, kDate, kTime);
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"), "old text without line end\r\n" + incident + incident);
  const std::string alert = AlertBlock(caller, kLockoutClosingWords, kDate, kTime);
  // SYSOP.BBS did not exist before, so the first run creates it and the second must append rather
  // than replace.
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), alert + alert);
}

TEST_F(DuplicateTest, QuietModeOnlyAlertsTheSysop) {
  EXPECT_EQ(RunWith(ConfigBytes("N")), Coloured(transcript::kQuietLines));
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), AlertBlock(caller, kQuietClosingWords, kDate, kTime));
  ExpectUntouched({"JOKER.DAT", "CALLERS.LOG"});
  EXPECT_TRUE(env.commands.empty());
}

TEST_F(DuplicateTest, AnUnsureSwitchWarnsAndWritesNothing) {
  // The trailing space matters: "Y " counts as neither yes nor no, so this fails if the switch is
  // ever trimmed before it is compared.
  EXPECT_EQ(RunWith(ConfigBytes("Y ")), Coloured(transcript::kUnsureLines));
  ExpectUntouched({"JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"});
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kCallerRecord);
}

// The stages run in the order joker list, callers log, sysop screen, and a failure stops the run
// there without undoing earlier files. With the callers log in NODIR, for example, JOKER.DAT has
// been written and SYSOP.BBS has not.
TEST_F(DuplicateTest, EachLockoutStageReportsItsOwnFailureAndEndsDirectly) {
  const struct {
    const char* what;
    std::string config;
    const transcript::Lines& transcript;
    std::vector<const char*> written;
    std::vector<const char*> untouched;
  } cases[] = {
      {"joker list in a missing directory",
       ConfigBytes("Y", "TRIBBS.SYS", "NODIR\\JOKER.DAT"),
       transcript::kLockoutFailsAtJokerListLines,
       {},
       {"CALLERS.LOG", "SYSOP.BBS"}},
      {"callers log in a missing directory",
       ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "NODIR\\CALLERS.LOG"),
       transcript::kLockoutFailsAtCallersLogLines,
       {"JOKER.DAT"},
       {"SYSOP.BBS"}},
      {"sysop screen with an unusable name",
       ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "SYSOP|BBS"),
       transcript::kLockoutFailsAtSysopScreenLines,
       {"JOKER.DAT", "CALLERS.LOG"},
       {}},
  };
  for (const auto& c : cases) {
    // A fresh board for each case, because a JOKER.DAT left by an earlier case would upset the
    // checks on which files exist.
    MemEnv case_env;
    case_env.stdout_is_terminal = true;
    case_env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
    case_env.WriteFile("DUPWARD.DAT", kCallerRecord);
    case_env.WriteFile("DUPWARD.CFG", c.config);
    dupward::Run(case_env);
    EXPECT_EQ(ColouredLines(case_env.stdout_bytes), Coloured(c.transcript)) << c.what;
    for (const char* name : c.written) EXPECT_TRUE(case_env.Exists(name)) << c.what << ": " << name;
    for (const char* name : c.untouched) {
      EXPECT_FALSE(case_env.Exists(name)) << c.what << ": " << name;
    }
    // The caller is told after the three files are written, so even a failure at the last file
    // leaves no command started.
    EXPECT_TRUE(case_env.commands.empty()) << c.what;
    EXPECT_FALSE(case_env.Exists("NODIR")) << c.what;
  }
}

TEST_F(DuplicateTest, AnInterpreterThatCannotStartGetsTheSysopScreenMessage) {
  env.on_command = [](const CommandCall&) { throw dupward::Failure("cannot start"); };
  EXPECT_EQ(RunWith(ConfigBytes("Y")), Coloured(transcript::kLockoutFailsTellingTheCallerLines));
  // The call is recorded although it throws, and the count of one shows that the remaining texts
  // are not tried after the first failure.
  EXPECT_EQ(env.commands.size(), 1u);
  EXPECT_EQ(env.ReadFile("JOKER.DAT"), kCallerJokerEntry);
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"), IncidentBlock(caller, kDate, kTime));
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), AlertBlock(caller, kLockoutClosingWords, kDate, kTime));
}

TEST_F(DuplicateTest, AQuietScreenFailureEndsWithTheGap) {
  EXPECT_EQ(RunWith(ConfigBytes("n", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "NODIR\\SYSOP.BBS")),
            Coloured(transcript::kQuietFailsAtSysopScreenLines));
}

TEST_F(DuplicateTest, FailuresInTheFirstLinesOfAModeGetTheDropFileMessage) {
  for (const char* mode : {"Y", "N"}) {
    // Both boards are prepared alike, so an operation number found in the clean run points at the
    // same operation in the failing one.
    auto prepare = [&](MemEnv& board) {
      board.stdout_is_terminal = true;
      board.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
      board.WriteFile("DUPWARD.DAT", kCallerRecord);
      board.WriteFile("DUPWARD.CFG", ConfigBytes(mode));
    };
    // The second console write after the database has been searched fails:
    // the empty line that opens the mode's announcement, after its colour.
    MemEnv board;
    prepare(board);
    FaultInjectionEnv clean(board);
    dupward::Run(clean);
    // Closing DUPWARD.DAT marks the end of the search. Of the console operations after it, the
    // first sets the colour and the second writes the empty line, hence the 2. A result of 0 means
    // no such operation was found, and the test stops rather than inject a failure at a
    // meaningless place.
    const long announcement = FindOperationAfter(
        clean.operation_log, clean.Find(Operation::kClose, "DUPWARD.DAT"), Operation::kConsole, 2);
    ASSERT_NE(announcement, 0) << mode;

    MemEnv case_env;
    prepare(case_env);
    FaultInjectionEnv failing(case_env);
    failing.fail_at = {announcement};
    dupward::Run(failing);
    // The announcement's red is in force when the handler starts.
    transcript::Lines handler = transcript::kDropFileHandler;
    // The drop-file handler prints its empty line before it sets its own colour, so that first
    // line takes whatever colour the run had reached. The change is made on a copy, leaving the
    // shared transcript as it is for other tests.
    handler[0].colour = 4;
    EXPECT_EQ(ColouredLines(case_env.stdout_bytes),
              Coloured(Joined({transcript::kBannerLines, handler, transcript::kEmptyLine,
                               transcript::kCreditLines})))
        << mode;
  }
}

TEST_F(DuplicateTest, EachFileIsOpenedOnceAtATime) {
  RunWith(ConfigBytes("Y"));
  // A lockout touches the database and the three output files in one run; opening one of them
  // again before its first handle is closed would raise this figure to 2.
  EXPECT_EQ(env.MostHandlesOnOneFile(), 1u);
}

}  // namespace
}  // namespace dupward
