// Failures the real system produces, on the built program: a file-size limit
// that stops a write half way, and a standard output that takes nothing.
// Every run must end by itself with status 0 and leave no half record.
#include <gtest/gtest.h>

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

TEST(SystemFaultTest, AFileSizeLimitMidLineLeavesOnlyWholeLines) {
  // The limit falls inside the joker entry's second line.  A BBS may start
  // the program with SIGXFSZ at its default, which would kill it in the
  // middle of the line, so the program must not depend on it being ignored.
  for (bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", kKnownNumber);
    RunOptions options = Options();
    options.file_size_limit = 20;
    options.ignore_file_size_signal = ignored;
    const ProgramResult result = RunHere(dir, options);
    EXPECT_EQ(result.output, transcript::kLockoutHead + "| ERROR LOCATING JOKER.DAT !!!     |\r\n" +
                                 kFrame35 + transcript::kCredits);
    EXPECT_EQ(ReadWholeFile("JOKER.DAT"), "JOHN SMITH\r\n");
    EXPECT_FALSE(FileExists("CALLERS.LOG"));
    EXPECT_FALSE(FileExists("SYSOP.BBS"));
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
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

}  // namespace
}  // namespace dupward
