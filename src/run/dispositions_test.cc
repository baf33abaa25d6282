// Duplicates found in whole runs: each disposition's console words, files and
// commands, and each stage's failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "run/run.h"
#include "run_fixture.h"

namespace dupward {
namespace {

using Lines = std::vector<std::string>;

const std::string kTop = " " + std::string(34, '-');
const std::string kRecord = "555-1234 JOHN SMITH Calling From Springfield, IL\r\n";

const std::string kBanner =
    "     @X0B----------@X0D==========@X08*@X01 DupWard V2.0 By Quillavon "
    "@X08*@X0D==========@X0B----------";

std::string AlertBlock(const std::string& line8, const std::string& line9,
                       const std::string& line10) {
  return "@CLS@\r\n\r\n" + std::string(31, ' ') + "@X84ATTENTION SYSOP!\r\n\r\n\r\n" + kBanner +
         "\r\n\r\n" + line8 + "\r\n" + line9 + "\r\n" + line10 + "\r\n\r\n" + kBanner +
         "\r\n\r\n\r\n@X08" + std::string(28, ' ') + "Press Enter To Continue@OK@\r\n\r\n";
}

const std::string kLockoutBlock =
    AlertBlock("@X0FFound JOHN SMITH Trying To Gain A Second Account On 03-07-1994",
               "Using The Phone Number 555-1234 And Added This Account To JOKER.DAT!!",
               "Time Was 21:05:09 When JOHN SMITH Was Caught!");
const std::string kQuietBlock =
    AlertBlock("@X0FFound JOHN SMITH Trying To Gain A Second Account On 03-07-1994",
               "Using The Phone Number 555-1234 And Sent This Screen To Sysop!!",
               "Time Was 21:05:09 When JOHN SMITH Was Caught!");

const std::string kIncidentBlock = std::string(47, '*') +
                                   "\r\n* - - - - -DupWard V2.0 By Quillavon- - - - - *\r\n" +
                                   std::string(47, '*') + "\r\n" + std::string(79, '-') +
                                   "\r\nFound JOHN SMITH Trying To Gain A Second Account On "
                                   "03-07-1994\r\nUsing The Phone Number 555-1234 And Added This "
                                   "Account To JOKER.DAT!!\r\nTime Was 21:05:09 When JOHN SMITH "
                                   "Was Caught!\r\n" +
                                   std::string(79, '-') + "\r\n";

const Lines kLockoutLines = {
    L(4, ""),
    L(4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!"),
    L(4, "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!"),
    L(4, ""),
    L(15, kTop),
    L(15, "| ADDING NAME TO JOKER.DAT !!!     |"),
    L(15, "| ADDING TO CALLERS.LOG !!!        |"),
    L(15, "| CREATING SYSOP LOGON SCREEN !!!  |"),
    L(15, kTop + " "),
};

const Lines kLockoutSet = {
    "ECHO -=- DupWard V2.0 By Quillavon -=- >> COM1",
    "ECHO - >> COM1",
    "ECHO You Have Been Found Trying To Gain A Second Account!! >> COM1",
    "ECHO The Sysop Has Configured The System So That Only One Account Is >> COM1",
    "ECHO Allowed Per Phone Number... >> COM1",
    "ECHO - >> COM1",
    "ECHO This Account Has Now Been Terminated !! >> COM1",
    "ECHO If There Is A Mistake Here You Better Leave The Sysop A Message >> COM1",
    "ECHO Because Once You Hang Up You Won't Get Back On The BBS! >> COM1",
    "ECHO - >> COM1",
    "EXIT",
};

// A caller whose number is already in DUPWARD.DAT, on a fixed clock.
class DuplicateTest : public ::testing::Test {
 protected:
  DuplicateTest() {
    env.stdout_is_terminal = true;
    env.environment["COMSPEC"] = "COMMAND.COM";
    env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
    env.WriteFile("DUPWARD.DAT", kRecord);
  }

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

  void ExpectUntouched(std::initializer_list<const char*> names) {
    for (const char* name : names) EXPECT_FALSE(env.Exists(name)) << name;
  }

  MemEnv env;
  Caller caller;
};

TEST_F(DuplicateTest, LockoutWritesAllThreeFilesAndTellsTheCaller) {
  const Lines transcript = RunWith(ConfigBytes("Y"));
  EXPECT_EQ(transcript,
            Concat({BannerLines(),
                    kLockoutLines,
                    {L(10, "CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT"), L(10, "")},
                    CreditLines()}));
  EXPECT_EQ(env.ReadFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"), kIncidentBlock);
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), kLockoutBlock);
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kRecord);
  EXPECT_EQ(CommandLines(), kLockoutSet);
}

TEST_F(DuplicateTest, ASecondLockoutAddsASecondEntryAfterWhatTheFilesHeld) {
  env.WriteFile("JOKER.DAT", "EARLIER CALLER\r\nX\r\n\x1A");
  env.WriteFile("CALLERS.LOG", "old text without line end");
  RunWith(ConfigBytes("y"));
  RunWith(ConfigBytes("y"));
  EXPECT_EQ(env.ReadFile("JOKER.DAT"),
            "EARLIER CALLER\r\nX\r\nJOHN SMITH\r\nRECORD 0017\r\nJOHN SMITH\r\nRECORD 0017\r\n");
  // The unended last line is ended before the first block.
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"),
            "old text without line end\r\n" + kIncidentBlock + kIncidentBlock);
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), kLockoutBlock + kLockoutBlock);
}

TEST_F(DuplicateTest, QuietModeOnlyAlertsTheSysop) {
  const Lines transcript = RunWith(ConfigBytes("N"));
  EXPECT_EQ(transcript,
            Concat({BannerLines(),
                    {L(4, ""), L(4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!"),
                     L(4, "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT"), L(4, ""),
                     L(15, "CREATING LOGON SYSOP LOGON SCREEN"), L(15, "")},
                    CreditLines()}));
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), kQuietBlock);
  ExpectUntouched({"JOKER.DAT", "CALLERS.LOG"});
  EXPECT_TRUE(env.commands.empty());
}

TEST_F(DuplicateTest, AnUnsureSwitchWarnsAndWritesNothing) {
  const Lines transcript = RunWith(ConfigBytes("Y "));
  EXPECT_EQ(transcript, Concat({BannerLines(),
                                {L(4, ""), L(4, "UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?"),
                                 L(4, "PLEASE CHECK LINE 5 IN DUPWARD.CFG!!"), L(4, "")},
                                CreditLines()}));
  ExpectUntouched({"JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"});
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kRecord);
}

TEST_F(DuplicateTest, EachLockoutStageReportsItsOwnFailureAndEndsDirectly) {
  const std::string kFrame = kTop;
  const struct {
    const char* what;
    std::string config;
    Lines box_end;
    std::vector<const char*> written;
    std::vector<const char*> untouched;
  } cases[] = {
      {"joker list in a missing directory",
       ConfigBytes("Y", "TRIBBS.SYS", "NODIR\\JOKER.DAT"),
       {L(12, "| ERROR LOCATING JOKER.DAT !!!     |"), L(15, kFrame)},
       {},
       {"CALLERS.LOG", "SYSOP.BBS"}},
      {"callers log in a missing directory",
       ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "NODIR\\CALLERS.LOG"),
       {L(15, "| ADDING TO CALLERS.LOG !!!        |"),
        L(12, "| ERROR LOCATING CALLERS.LOG !!!   |"), L(15, kFrame)},
       {"JOKER.DAT"},
       {"SYSOP.BBS"}},
      {"sysop screen with an unusable name",
       ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "SYSOP|BBS"),
       {L(15, "| ADDING TO CALLERS.LOG !!!        |"),
        L(15, "| CREATING SYSOP LOGON SCREEN !!!  |"),
        L(12, "| ERROR CREATING SYSOP SCREEN !!!  |"), L(15, kFrame + " ")},
       {"JOKER.DAT", "CALLERS.LOG"},
       {}},
  };
  for (const auto& c : cases) {
    MemEnv case_env;
    case_env.stdout_is_terminal = true;
    case_env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
    case_env.WriteFile("DUPWARD.DAT", kRecord);
    case_env.WriteFile("DUPWARD.CFG", c.config);
    dupward::Run(case_env);
    const Lines opening(kLockoutLines.begin(), kLockoutLines.begin() + 6);
    EXPECT_EQ(ColouredLines(case_env.stdout_bytes),
              Concat({BannerLines(), opening, c.box_end, CreditLines()}))
        << c.what;
    for (const char* name : c.written) EXPECT_TRUE(case_env.Exists(name)) << c.what << ": " << name;
    for (const char* name : c.untouched) {
      EXPECT_FALSE(case_env.Exists(name)) << c.what << ": " << name;
    }
    EXPECT_TRUE(case_env.commands.empty()) << c.what;
    EXPECT_FALSE(case_env.Exists("NODIR")) << c.what;
  }
}

TEST_F(DuplicateTest, AnInterpreterThatCannotStartGetsTheSysopScreenMessage) {
  env.on_command = [](const CommandCall&) { throw dupward::Failure("cannot start"); };
  const Lines transcript = RunWith(ConfigBytes("Y"));
  EXPECT_EQ(transcript, Concat({BannerLines(),
                                kLockoutLines,
                                {L(12, "| ERROR CREATING SYSOP SCREEN !!!  |"), L(15, kTop + " ")},
                                CreditLines()}));
  EXPECT_EQ(env.commands.size(), 1u);
  EXPECT_EQ(env.ReadFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
  EXPECT_EQ(env.ReadFile("CALLERS.LOG"), kIncidentBlock);
  EXPECT_EQ(env.ReadFile("SYSOP.BBS"), kLockoutBlock);
}

TEST_F(DuplicateTest, AQuietScreenFailureEndsWithTheGap) {
  const Lines transcript =
      RunWith(ConfigBytes("n", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "NODIR\\SYSOP.BBS"));
  EXPECT_EQ(transcript,
            Concat({BannerLines(),
                    {L(4, ""), L(4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!"),
                     L(4, "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT"), L(4, ""),
                     L(15, "CREATING LOGON SYSOP LOGON SCREEN"),
                     L(12, "ERROR CREATING SYSOP LOGON SCREEN"), L(12, "")},
                    CreditLines()}));
}

TEST_F(DuplicateTest, FailuresInTheFirstLinesOfAModeGetTheDropFileMessage) {
  for (const char* mode : {"Y", "N"}) {
    auto prepare = [&](MemEnv& board) {
      board.stdout_is_terminal = true;
      board.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
      board.WriteFile("DUPWARD.DAT", kRecord);
      board.WriteFile("DUPWARD.CFG", ConfigBytes(mode));
    };
    // The second console write after the database has been searched fails:
    // the empty line that opens the mode's announcement, after its colour.
    MemEnv board;
    prepare(board);
    FaultInjectionEnv clean(board);
    dupward::Run(clean);
    const long announcement = FindOperationAfter(
        clean.operation_log, clean.Find(Operation::kClose, "DUPWARD.DAT"), Operation::kConsole, 2);
    ASSERT_NE(announcement, 0) << mode;

    MemEnv case_env;
    prepare(case_env);
    FaultInjectionEnv failing(case_env);
    failing.fail_at = {announcement};
    dupward::Run(failing);
    EXPECT_EQ(ColouredLines(case_env.stdout_bytes),
              Concat({BannerLines(),
                      {L(4, ""), L(4, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"),
                       L(4, "")},
                      CreditLines()}))
        << mode;
  }
}

TEST_F(DuplicateTest, EachFileIsOpenedOnceAtATime) {
  RunWith(ConfigBytes("Y"));
  EXPECT_EQ(env.MostHandlesOnOneFile(), 1u);
}

}  // namespace
}  // namespace dupward
