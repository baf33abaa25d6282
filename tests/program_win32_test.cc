// The built dupward.exe run as a Windows BBS runs it, where Windows is not
// Linux: COMSPEC found whatever the case of its name and the one command line
// the interpreter gets, and device names refused as data files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door_runner.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

void SetUpBbs(const std::string& config, const Caller& caller = Caller{}) {
  WriteWholeFile("DUPWARD.CFG", config);
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
  WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
}

TEST(WindowsProgramTest, TheInterpreterGetsEachCommandLineWhateverTheCaseOfComspec) {
  const std::string program = std::string("\"") + TRUE_BINARY + "\" /C ";
  std::string expected;
  for (const std::string& line : transcript::CommandLines(transcript::kLockoutTexts, 3)) {
    expected += program + line + "\n";
  }

  for (const char* name : {"COMSPEC", "ComSpec", "comspec"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    SetUpBbs(ConfigBytes("Y"), Caller{.port = "3"});
    const std::string log = dir.path() + "\\COMMANDS.LOG";
    const ProgramResult result =
        Door(dir.path(), {{name, TRUE_BINARY}, {"DUPWARD_COMMAND_LOG", log}});
    EXPECT_EQ(result.output, transcript::kLockedOut);
    EXPECT_EQ(ReadWholeFile(log), expected);
  }
}

TEST(WindowsProgramTest, DeviceNamesAreNotDataFiles) {
  const struct {
    std::string config;
    const std::string& output;
  } cases[] = {
      {ConfigBytes("Y", "NUL"), transcript::kDropFileFailure},
      {ConfigBytes("Y", "TRIBBS.SYS", "nul"), transcript::kLockoutFailsAtJokerList},
      {ConfigBytes("Y", "TRIBBS.SYS", "JOKER.DAT", "CALLERS.LOG", "NUL"),
       transcript::kLockoutFailsAtSysopScreen},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    SetUpBbs(c.config);
    EXPECT_EQ(Door(dir.path()).output, c.output) << c.config;
  }
}

// A program that holds DUPWARD.DAT open without sharing it (a backup tool,
// an editor) is waited for as another node's lock is: the call goes on, as
// usual, once it lets go.
TEST(WindowsProgramTest, AFileHeldOpenWithoutSharingIsWaitedForLikeALock) {
  ScratchDir dir;
  SetUpBbs(ConfigBytes("Y"));
  const HANDLE held = CreateFileA("DUPWARD.DAT", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY}};
  RunningProgram running = StartDupward(dir.path(), options);
  Sleep(1'500);
  const bool waiting = !FileExists("JOKER.DAT");
  CloseHandle(held);
  const ProgramResult result = CollectProgram(running);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(result.output, transcript::kLockedOut);
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), kCallerJokerEntry);
}

}  // namespace
}  // namespace dupward
