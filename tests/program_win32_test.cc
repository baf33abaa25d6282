// The built dupward.exe run as a Windows BBS runs it, where Windows is not
// Linux: COMSPEC found whatever the case of its name and the one command line
// the interpreter gets, device names refused as data files, nodes that take
// turns through LockFileEx, and a standard output that takes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

const std::string kKnownNumber = "555-1234 FIRST CALLER Calling From Home\r\n";
const std::string kFrame35 = " " + std::string(34, '-') + "\r\n";

void SetUpBbs(const std::string& config, const Caller& caller = Caller{}) {
  WriteWholeFile("DUPWARD.CFG", config);
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
}

ProgramResult RunHere(const ScratchDir& dir,
                      const std::map<std::string, std::string>& environment) {
  const ProgramResult result = RunDupward(dir.path(), environment);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(result.signalled || result.timed_out);
  return result;
}

TEST(WindowsProgramTest, TheInterpreterGetsEachCommandLineWhateverTheCaseOfComspec) {
  const std::vector<std::string>& texts = transcript::kLockoutTexts;
  const std::string program = "\"" + std::string(TRUE_BINARY) + "\" /C ";
  std::string expected;
  for (const std::string& text : texts) expected += program + "ECHO " + text + " >> COM3\n";
  expected += program + "EXIT\n";

  for (const char* name : {"COMSPEC", "ComSpec", "comspec"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    Caller caller;
    caller.port = "3";
    SetUpBbs(ConfigBytes("Y"), caller);
    WriteWholeFile("DUPWARD.DAT", kKnownNumber);
    const std::string log = dir.path() + "\\COMMANDS.LOG";
    const ProgramResult result = RunHere(dir, {{name, TRUE_BINARY}, {"DUPWARD_COMMAND_LOG", log}});
    EXPECT_EQ(result.output, transcript::kLockedOut);
    EXPECT_EQ(ReadWholeFile(log), expected);
  }
}

TEST(WindowsProgramTest, DeviceNamesAreNotDataFiles) {
  const std::string lockout_box = transcript::kLockoutHead +
                                  "| ADDING TO CALLERS.LOG !!!        |\r\n"
                                  "| CREATING SYSOP LOGON SCREEN !!!  |\r\n";
  const struct {
    std::string config;
    std::string output;
  } cases[] = {
      {ConfigBytes("Y", "NUL"), transcript::kBanner +
                                    "\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"
                                    "\r\n\r\n" +
                                    transcript::kCredits},
      {ConfigBytes("Y", "TRIBBS.SYS", "nul"), transcript::kLockoutHead +
                                                  "| ERROR LOCATING JOKER.DAT !!!     |\r\n" +
                                                  kFrame35 + transcript::kCredits},
      {ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "NUL"),
       lockout_box + "| ERROR CREATING SYSOP SCREEN !!!  |\r\n " + std::string(34, '-') + " \r\n" +
           transcript::kCredits},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    SetUpBbs(c.config);
    WriteWholeFile("DUPWARD.DAT", kKnownNumber);
    EXPECT_EQ(RunHere(dir, {{"COMSPEC", TRUE_BINARY}}).output, c.output) << c.config;
  }
}

TEST(WindowsProgramTest, OneNewNumberOnSeveralNodesAtOnceIsRegisteredOnce) {
  constexpr int kNodes = 8;
  ScratchDir dir;
  SetUpBbs(ConfigBytes("Y"));
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY}};
  std::vector<RunningProgram> running;
  for (int node = 0; node < kNodes; ++node) running.push_back(StartDupward(dir.path(), options));
  int registered = 0;
  for (RunningProgram& program : running) {
    const ProgramResult result = CollectProgram(program);
    EXPECT_EQ(result.exit_status, 0);
    if (result.output == transcript::kRegistered) {
      ++registered;
    } else {
      EXPECT_EQ(result.output, transcript::kLockedOut);
    }
  }
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
  std::string jokers;
  for (int i = 1; i < kNodes; ++i) jokers += "JOHN SMITH\r\nRECORD 0017\r\n";
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), jokers);
}

TEST(WindowsProgramTest, AStandardOutputThatTakesNothingEndsTheRunInOneLine) {
  ScratchDir dir;
  SetUpBbs(ConfigBytes("Y"));
  WriteWholeFile("DUPWARD.DAT", kKnownNumber);
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY}};
  options.stdout_target = StdoutTarget::kClosedPipe;
  options.capture_stderr = true;
  const ProgramResult result = RunProgram(DUPWARD_BINARY, dir.path(), options);
  EXPECT_EQ(result.exit_status, 0);
  // The banner is the first line to fail, and the configuration handler's
  // line fails too: the one-line report goes to standard error.
  EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: cannot write to the console: "))
      << result.errors;
  EXPECT_EQ(result.errors.find_first_of("\r\n", 2), result.errors.size() - 2) << result.errors;
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
  EXPECT_FALSE(FileExists("JOKER.DAT"));
}

}  // namespace
}  // namespace dupward
