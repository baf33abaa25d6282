#include "run/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/test_env.h"
#include "run_fixture.h"

namespace dupward {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

const std::string kJokerLine = "| ADDING NAME TO JOKER.DAT !!!     |";
const std::string kCallersLine = "| ADDING TO CALLERS.LOG !!!        |";
const std::string kScreenLine = "| CREATING SYSOP LOGON SCREEN !!!  |";
const std::string kTop = " " + std::string(34, '-');
const std::string kBottom = kTop + " ";

const Lines kLockoutOpening = {
    L(4, ""),
    L(4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!"),
    L(4, "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!"),
    L(4, ""),
    L(15, kTop),
    L(15, kJokerLine),
};

const std::string kRecord = "555-1234 JOHN SMITH Calling From Springfield, IL\r\n";

// A run in a scratch BBS directory, with the console in terminal mode so the
// transcript carries colours.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    env.stdout_is_terminal = true;
    env.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
  }

  void Prepare(const std::string& lockout_switch) {
    WriteWholeFile("DUPWARD.CFG", ConfigBytes(lockout_switch));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
  }

  Lines RunOnce() {
    dupward::Run(env);
    return ColouredLines(env.stdout_bytes);
  }

  // Every place the caller's password could have gone.
  void ExpectPasswordNowhere() {
    EXPECT_EQ(env.stdout_bytes.find(kPassword), std::string::npos);
    for (const auto& entry : fs::directory_iterator(".")) {
      if (entry.path().filename() == "TRIBBS.SYS") continue;
      EXPECT_EQ(ReadWholeFile(entry.path()).find(kPassword), std::string::npos) << entry.path();
    }
    for (const CommandCall& call : env.commands) {
      EXPECT_EQ(call.command_line.find(kPassword), std::string::npos);
    }
  }

  ScratchDir dir;
  TestEnv env;
  Caller caller;
};

TEST_F(RunTest, RegistersANewNumberAndTellsTheCaller) {
  Prepare("Y");
  EXPECT_EQ(RunOnce(),
            Concat({BannerLines(),
                    {L(15, ""), L(11, "NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT"),
                     L(11, "")},
                    CreditLines()}));
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kRecord);
  std::vector<std::string> command_lines;
  for (const CommandCall& call : env.commands) {
    EXPECT_EQ(call.program, "C:\\DOS\\COMMAND.COM");
    command_lines.push_back(call.command_line);
  }
  EXPECT_EQ(command_lines, (Lines{"ECHO DupWard V2.0 By Quillavon >> COM1",
                                  "ECHO Adding Your Phone Number To Our Database.. >> COM1",
                                  "ECHO - >> COM1", "EXIT"}));
  EXPECT_FALSE(fs::exists("JOKER.DAT"));
  ExpectPasswordNowhere();
}

TEST_F(RunTest, TheTerminalGetsItsScrollingRegionAndFullHeightBack) {
  Prepare("Y");
  env.terminal_rows = 50;
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes.rfind("\x1b[2J\x1b[1;49r\x1b[H", 0), 0u);
  const std::string release =
      "\x1b"
      "7\x1b[r\x1b"
      "8";
  EXPECT_EQ(env.stdout_bytes.substr(env.stdout_bytes.size() - release.size()), release);
}

TEST_F(RunTest, RedirectedOutputIsPlainTextAndColourGoesToTheTerminal) {
  Prepare("Y");
  env.stdout_is_terminal = false;
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(env.stdout_bytes.substr(0, 51),
            "DupWard V2.0 By Quillavon Of Qor - [212] 555-0147\r\n");
  EXPECT_EQ(env.terminal_bytes.rfind("\x1b[2J\x1b[H\x1b[90;40m", 0), 0u);
}

TEST_F(RunTest, FindsAKnownNumberWithoutWritingIt) {
  Prepare("Q");
  WriteWholeFile("DUPWARD.DAT", "555-1234X OTHER Calling From There\r\n");
  const Lines unsure = {L(4, ""), L(4, "UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?"),
                        L(4, "PLEASE CHECK LINE 5 IN DUPWARD.CFG!!"), L(4, "")};
  EXPECT_EQ(RunOnce(), Concat({BannerLines(), unsure, CreditLines()}));
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), "555-1234X OTHER Calling From There\r\n");
  EXPECT_TRUE(env.commands.empty());
}

struct StageFailure {
  const char* what;
  std::function<void()> prepare;
  Lines transcript;
};

Lines ConfigFailure() {
  return Concat({{L(4, "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!"), L(4, "")}, CreditLines()});
}
Lines DropFailure() {
  return Concat(
      {BannerLines(),
       {L(15, ""), L(4, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"), L(4, "")},
       CreditLines()});
}

std::string FirstLines(const std::string& bytes, int count) {
  size_t end = 0;
  for (int i = 0; i < count; ++i) end = bytes.find("\r\n", end) + 2;
  return bytes.substr(0, end);
}

TEST_F(RunTest, EachEarlyFailureShowsItsScopesMessage) {
  const Caller someone;
  const StageFailure cases[] = {
      {"no DUPWARD.CFG", [] {}, ConfigFailure()},
      {"four-line DUPWARD.CFG",
       [] { WriteWholeFile("DUPWARD.CFG", FirstLines(ConfigBytes("Y"), 4)); }, ConfigFailure()},
      {"DUPWARD.CFG is a directory", [] { fs::create_directory("DUPWARD.CFG"); }, ConfigFailure()},
      {"no drop file", [] { WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y")); }, DropFailure()},
      {"nineteen-line drop file",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", FirstLines(DropFileBytes(someone), 19));
       },
       DropFailure()},
      {"empty drop file name",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", ""));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(someone));
       },
       DropFailure()},
      {"unreadable drop file",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "NODE1\\TRIBBS.SYS"));
         fs::create_directories("NODE1/TRIBBS.SYS");
       },
       DropFailure()},
      {"DUPWARD.DAT cannot be created",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(someone));
         fs::create_directory("DUPWARD.DAT");
       },
       DropFailure()},
  };
  for (const StageFailure& c : cases) {
    ScratchDir case_dir;
    TestEnv case_env;
    case_env.stdout_is_terminal = true;
    c.prepare();
    dupward::Run(case_env);
    EXPECT_EQ(ColouredLines(case_env.stdout_bytes), c.transcript) << c.what;
    EXPECT_TRUE(case_env.commands.empty()) << c.what;
    if (std::string(c.what) != "DUPWARD.DAT cannot be created") {
      EXPECT_FALSE(fs::exists("DUPWARD.DAT")) << c.what;
    }
  }
}

TEST_F(RunTest, ANewNumberWhoseInterpreterCannotStartIsStillRegistered) {
  Prepare("Y");
  env.on_command = [](const CommandCall&) { throw dupward::Failure("cannot start"); };
  const Lines expected = Concat(
      {BannerLines(),
       {L(15, ""), L(11, "NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT"), L(11, ""),
        L(4, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"), L(4, "")},
       CreditLines()});
  EXPECT_EQ(RunOnce(), expected);
  EXPECT_EQ(env.commands.size(), 1u);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kRecord);
}

TEST_F(RunTest, AFailureAfterTheHandlerStartedIsReportedOnOneLine) {
  Prepare("Y");
  fs::remove("TRIBBS.SYS");
  // The drop-file handler's first console write fails.
  env.counted = {Operation::kConsole};
  env.fail_at = 8;  // clear, three banner colours and lines = 7 writes
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes.substr(env.stdout_bytes.find("CHECKING")),
            "CHECKING FOR DUPE ACCOUNT.......\r\n\r\nDupWard stopped: injected failure\r\n"
            "\x1b"
            "7\x1b[r\x1b"
            "8");
  EXPECT_EQ(env.keys_waited, 0);

  ScratchDir other;
  TestEnv at_console;
  at_console.stdout_is_terminal = at_console.stdin_is_terminal = true;
  at_console.counted = {Operation::kConsole};
  at_console.fail_at = 2;  // the config handler's colour
  dupward::Run(at_console);
  EXPECT_NE(at_console.stdout_bytes.find("\r\nDupWard stopped: injected failure\r\n\r\n"
                                         "Hit any key to return to system"),
            std::string::npos);
  EXPECT_EQ(at_console.keys_waited, 1);
}

}  // namespace
}  // namespace dupward
