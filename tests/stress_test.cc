// Many nodes at once: copies of the program started together must keep every
// record whole and register a new number exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;
constexpr int kRegistrationRuns = 32;
constexpr int kLockoutRuns = 24;

std::string JokerEntry(const Caller& caller) {
  return caller.name + "\r\n" + caller.joker_field + "\r\n";
}

std::string IncidentBlock(const Caller& caller) {
  const std::string stars(47, '*');
  const std::string rule(79, '-');
  return stars + "\r\n* - - - - -DupWard V2.0 By Quillavon- - - - - *\r\n" + stars + "\r\n" + rule +
         "\r\nFound " + caller.name + " Trying To Gain A Second Account On <DATE>\r\n" +
         "Using The Phone Number " + caller.telephone +
         " And Added This Account To JOKER.DAT!!\r\n" + "Time Was <TIME> When " + caller.name +
         " Was Caught!\r\n" + rule + "\r\n";
}

std::string AlertBlock(const Caller& caller) {
  const std::string banner =
      "     @X0B----------@X0D==========@X08*@X01 DupWard V2.0 By "
      "Quillavon @X08*@X0D==========@X0B----------";
  return "@CLS@\r\n\r\n" + std::string(31, ' ') + "@X84ATTENTION SYSOP!\r\n\r\n\r\n" + banner +
         "\r\n\r\n@X0FFound " + caller.name + " Trying To Gain A Second Account On <DATE>\r\n" +
         "Using The Phone Number " + caller.telephone +
         " And Added This Account To JOKER.DAT!!\r\n" + "Time Was <TIME> When " + caller.name +
         " Was Caught!\r\n\r\n" + banner + "\r\n\r\n\r\n@X08" + std::string(28, ' ') +
         "Press Enter To Continue@OK@\r\n\r\n";
}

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

std::vector<ProgramResult> RunAllAtOnce(const std::vector<std::string>& directories) {
  RunOptions options;
  options.environment = {{"COMSPEC", "/bin/true"}};
  std::vector<RunningProgram> running;
  for (const std::string& directory : directories) {
    running.push_back(StartDupward(directory, options));
  }
  std::vector<ProgramResult> results;
  for (RunningProgram& program : running) results.push_back(CollectProgram(program));
  return results;
}

TEST(StressTest, OneNewNumberOnManyNodesAtOnceIsRegisteredExactlyOnce) {
  const Caller caller;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));

    const std::vector<ProgramResult> results =
        RunAllAtOnce(std::vector<std::string>(kRegistrationRuns, dir.path()));
    int registered = 0;
    int locked_out = 0;
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_FALSE(result.signalled || result.timed_out);
      if (result.output == transcript::kRegistered) {
        ++registered;
      } else {
        EXPECT_EQ(result.output, transcript::kLockedOut);
        ++locked_out;
      }
    }
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(locked_out, kRegistrationRuns - 1);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
    EXPECT_EQ(ReadWholeFile("JOKER.DAT"), Repeat(JokerEntry(caller), locked_out));
    EXPECT_EQ(MaskClock(ReadWholeFile("CALLERS.LOG")), Repeat(IncidentBlock(caller), locked_out));
    EXPECT_EQ(MaskClock(ReadWholeFile("SYSOP.BBS")), Repeat(AlertBlock(caller), locked_out));
  }
}

// Each node has its own directory, drop file and caller, and all of them
// write the same joker list, callers log and sysop logon screen.
TEST(StressTest, SimultaneousLockoutsLeaveEveryEntryAndBlockWhole) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    const std::string shared = dir.path() + "/SHARED/";
    fs::create_directory(shared);
    std::vector<std::string> nodes;
    std::map<std::string, int> jokers, incidents, alerts;
    for (int node = 0; node < kLockoutRuns; ++node) {
      Caller caller;
      caller.name = "CALLER " + std::string(1, static_cast<char>('A' + node));
      caller.joker_field = "RECORD " + std::to_string(node);
      const std::string directory = dir.path() + "/NODE" + std::to_string(node);
      fs::create_directory(directory);
      WriteWholeFile(directory + "/DUPWARD.CFG",
                     ConfigBytes("Y", "TRIBBS.SYS", shared + "JOKER.DAT", shared + "CALLERS.LOG",
                                 shared + "SYSOP.BBS"));
      WriteWholeFile(directory + "/TRIBBS.SYS", DropFileBytes(caller));
      WriteWholeFile(directory + "/DUPWARD.DAT", "555-1234 FIRST CALLER Calling From Here\r\n");
      nodes.push_back(directory);
      jokers[JokerEntry(caller)] = 1;
      incidents[IncidentBlock(caller)] = 1;
      alerts[AlertBlock(caller)] = 1;
    }

    for (const ProgramResult& result : RunAllAtOnce(nodes)) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_FALSE(result.signalled || result.timed_out);
      EXPECT_EQ(result.output, transcript::kLockedOut);
    }
    EXPECT_EQ(CountBlocks(ReadWholeFile(shared + "JOKER.DAT"), 2), jokers);
    EXPECT_EQ(CountBlocks(MaskClock(ReadWholeFile(shared + "CALLERS.LOG")), 8), incidents);
    EXPECT_EQ(CountBlocks(MaskClock(ReadWholeFile(shared + "SYSOP.BBS")), 16), alerts);
  }
}

}  // namespace
}  // namespace dupward
