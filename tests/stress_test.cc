// Many nodes at once: copies of the program started together must keep every
// record whole and register a new number exactly once, on Linux and Windows
// alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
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

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Splits `bytes` into blocks of `lines_per_block` CR LF lines and counts how
// often each block occurs.  A torn or interleaved block shows up as a key
// that no caller wrote.
std::map<std::string, int> CountBlocks(const std::string& bytes, int lines_per_block) {
  std::map<std::string, int> blocks;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    for (int i = 0; i < lines_per_block && end != std::string::npos; ++i) {
      end = bytes.find("\r\n", end);
      if (end != std::string::npos) end += 2;
    }
    if (end == std::string::npos) end = bytes.size();
    ++blocks[bytes.substr(start, end - start)];
    start = end;
  }
  return blocks;
}

std::vector<RunningProgram> StartAllAtOnce(const std::vector<std::string>& directories) {
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY}};
  std::vector<RunningProgram> running;
  for (const std::string& directory : directories) {
    running.push_back(StartDupward(directory, options));
  }
  return running;
}

TEST(StressTest, OneNewNumberOnManyNodesAtOnceIsRegisteredExactlyOnce) {
  const Caller caller;
  for (int round = 0; round < kProgramsAtOnce.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));

    std::vector<RunningProgram> nodes =
        StartAllAtOnce(std::vector<std::string>(kProgramsAtOnce.registrations, dir.path()));
    EXPECT_EQ(CollectRegistrations(nodes), 1);
    const int locked_out = kProgramsAtOnce.registrations - 1;
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kCallerRecord);
    EXPECT_EQ(ReadWholeFile("JOKER.DAT"), Repeat(JokerEntry(caller), locked_out));
    EXPECT_EQ(MaskClock(ReadWholeFile("CALLERS.LOG")),
              Repeat(IncidentBlock(caller, "<DATE>", "<TIME>"), locked_out));
    EXPECT_EQ(MaskClock(ReadWholeFile("SYSOP.BBS")),
              Repeat(AlertBlock(caller, kLockoutClosingWords, "<DATE>", "<TIME>"), locked_out));
  }
}

// Each node has its own directory, drop file and caller, and all of them
// write the same joker list, callers log and sysop logon screen.
TEST(StressTest, SimultaneousLockoutsLeaveEveryEntryAndBlockWhole) {
  for (int round = 0; round < kProgramsAtOnce.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    const fs::path shared = fs::path(dir.path()) / "SHARED";
    fs::create_directory(shared);
    const std::string joker_list = (shared / "JOKER.DAT").string();
    const std::string callers_log = (shared / "CALLERS.LOG").string();
    const std::string sysop_screen = (shared / "SYSOP.BBS").string();
    std::vector<std::string> nodes;
    std::map<std::string, int> jokers, incidents, alerts;
    for (int node = 0; node < kProgramsAtOnce.lockouts; ++node) {
      Caller caller;
      caller.name = "CALLER " + std::string(1, static_cast<char>('A' + node));
      caller.joker_field = "RECORD " + std::to_string(node);
      const fs::path directory = fs::path(dir.path()) / ("NODE" + std::to_string(node));
      fs::create_directory(directory);
      WriteWholeFile((directory / "DUPWARD.CFG").string(),
                     ConfigBytes("Y", "TRIBBS.SYS", joker_list, callers_log, sysop_screen));
      WriteWholeFile((directory / "TRIBBS.SYS").string(), DropFileBytes(caller));
      WriteWholeFile((directory / "DUPWARD.DAT").string(), kEarlierRecordOfTheNumber);
      nodes.push_back(directory.string());
      jokers[JokerEntry(caller)] = 1;
      incidents[IncidentBlock(caller, "<DATE>", "<TIME>")] = 1;
      alerts[AlertBlock(caller, kLockoutClosingWords, "<DATE>", "<TIME>")] = 1;
    }

    for (RunningProgram& node : StartAllAtOnce(nodes)) {
      const ProgramResult result = CollectProgram(node);
      ExpectAnOrdinaryEnd(result);
      EXPECT_EQ(result.output, transcript::kLockedOut);
    }
    EXPECT_EQ(CountBlocks(ReadWholeFile(joker_list), 2), jokers);
    EXPECT_EQ(CountBlocks(MaskClock(ReadWholeFile(callers_log)), 8), incidents);
    EXPECT_EQ(CountBlocks(MaskClock(ReadWholeFile(sysop_screen)), 16), alerts);
  }
}

}  // namespace
}  // namespace dupward
