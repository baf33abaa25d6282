// Failures the real system produces, on the built program: a file-size limit
// that stops a write half way, and a standard output that takes nothing.
// Every run must end by itself with status 0 and leave no part of an entry.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

const std::string kFrame35 = " " + std::string(34, '-') + "\r\n";
const std::string kKnownNumber = "555-1234 FIRST CALLER Calling From Home\r\n";

RunOptions Options() {
  RunOptions options;
  options.environment = {{"COMSPEC", "/bin/true"}};
  options.capture_stderr = true;
  options.time_limit_seconds = 20;
  return options;
}

ProgramResult RunHere(const ScratchDir& dir, const RunOptions& options) {
  RunningProgram running = StartDupward(dir.path(), options);
  ProgramResult result = CollectProgram(running);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(result.signalled);
  EXPECT_FALSE(result.timed_out);
  return result;
}

// A file-size limit stops a write part way, as a full disk does.  Wherever
// it falls, the entry being written is taken back whole, the entries before
// it stay, and the files after it are not touched.
TEST(SystemFaultTest, AFileSizeLimitMidEntryTakesTheWholeEntryBack) {
  const std::string old_jokers = "OLD JOKER\r\nRECORD 0001\r\n";
  const std::string quiet_head = transcript::kBanner +
                                 "\r\nDUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!\r\n"
                                 "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT\r\n\r\n"
                                 "CREATING LOGON SYSOP LOGON SCREEN\r\n";
  const struct {
    const char* what;
    const char* lockout_switch;
    uint64_t limit;
    std::string output;
    std::map<std::string, std::optional<std::string>> files;
  } cases[] = {
      {"in the joker entry",
       "Y",
       old_jokers.size() + 15,
       transcript::kLockoutHead + "| ERROR LOCATING JOKER.DAT !!!     |\r\n" + kFrame35 +
           transcript::kCredits,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", std::nullopt}}},
      {"in the callers-log block",
       "Y",
       300,
       transcript::kLockoutHead + "| ADDING TO CALLERS.LOG !!!        |\r\n" +
           "| ERROR LOCATING CALLERS.LOG !!!   |\r\n" + kFrame35 + transcript::kCredits,
       {{"JOKER.DAT", old_jokers + "JOHN SMITH\r\nRECORD 0017\r\n"},
        {"CALLERS.LOG", ""},
        {"SYSOP.BBS", std::nullopt}}},
      {"in the quiet alert block",
       "N",
       300,
       quiet_head + "ERROR CREATING SYSOP LOGON SCREEN\r\n\r\n" + transcript::kCredits,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", ""}}},
  };
  // A BBS may start the program with SIGXFSZ at its default, which would
  // kill it in the middle of the write, so it must not depend on it being
  // ignored.
  for (bool ignored : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (ignored ? ", SIGXFSZ ignored" : ", SIGXFSZ at its default"));
      ScratchDir dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes(c.lockout_switch));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", kKnownNumber);
      WriteWholeFile("JOKER.DAT", old_jokers);
      RunOptions options = Options();
      options.file_size_limit = c.limit;
      options.ignore_file_size_signal = ignored;
      const ProgramResult result = RunHere(dir, options);
      EXPECT_EQ(result.output, c.output);
      for (const auto& [name, bytes] : c.files) {
        EXPECT_EQ(FileExists(name), bytes.has_value()) << name;
        if (bytes) {
          EXPECT_EQ(ReadWholeFile(name), *bytes) << name;
        }
      }
      EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
    }
  }
}

TEST(SystemFaultTest, AFileSizeLimitKeepsTheDatabaseAndItsEndMark) {
  const std::string database = "555-0001 ALICE Calling From Here\r\n\x1a";
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", database);
  RunOptions options = Options();
  options.file_size_limit = database.size() + 10;
  const ProgramResult result = RunHere(dir, options);
  EXPECT_EQ(result.output,
            transcript::kBanner +
                "\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n\r\n" +
                transcript::kCredits);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
}

TEST(SystemFaultTest, AStandardOutputThatTakesNothingEndsTheRunInOneLine) {
  for (StdoutTarget target : {StdoutTarget::kDevFull, StdoutTarget::kClosedPipe}) {
    SCOPED_TRACE(target == StdoutTarget::kDevFull ? "/dev/full" : "pipe without a reader");
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", kKnownNumber);
    RunOptions options = Options();
    options.stdout_target = target;
    const ProgramResult result = RunHere(dir, options);
    // The banner is the first line to fail, so the configuration handler
    // fails too: the one-line report goes to standard error instead.
    EXPECT_TRUE(result.errors.starts_with("\r\n") && result.errors.ends_with("\r\n"))
        << result.errors;
    EXPECT_EQ(result.errors.find_first_of("\r\n", 2), result.errors.size() - 2) << result.errors;
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
    EXPECT_FALSE(FileExists("JOKER.DAT"));
  }
}

// A standard output shared with another program may have been made
// non-blocking by it; a full pipe or a terminal under flow control then
// answers EAGAIN.  A moment of that is waited out and the run is whole; a
// console that takes nothing for good is given up on in bounded time.
TEST(SystemFaultTest, AStandardOutputThatTakesNothingForAWhileIsWaitedFor) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", kKnownNumber);
  RunOptions options = Options();
  options.stdout_target = StdoutTarget::kFullNonBlockingPipe;
  options.stdout_read_delay_milliseconds = 300;
  const ProgramResult result = RunHere(dir, options);
  EXPECT_EQ(result.output, transcript::kLockedOut);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
}

TEST(SystemFaultTest, AStandardOutputThatTakesNothingForGoodIsGivenUp) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", kKnownNumber);
  RunOptions options = Options();
  options.stdout_target = StdoutTarget::kFullNonBlockingPipe;
  // Longer than a console write waits: by then the run has given up.
  options.stdout_read_delay_milliseconds = 7000;
  const ProgramResult result = RunHere(dir, options);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: ") && result.errors.ends_with("\r\n"))
      << result.errors;
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
  EXPECT_FALSE(FileExists("JOKER.DAT"));
}

}  // namespace
}  // namespace dupward
