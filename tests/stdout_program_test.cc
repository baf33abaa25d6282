// The built program with a standard output that takes nothing: a pipe whose
// reader is gone, a device that is full, or a pipe nobody reads, blocking or
// made non-blocking by another program sharing it, as a full pipe or a
// terminal under flow control answers.  A moment of that is waited out and the run is whole; a
// console that takes nothing for good ends the run in one line on standard
// error, in bounded time and with no file written.
#include <gtest/gtest.h>

#include <string>

#include "board_files.h"
#include "door_runner.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

RunOptions Options(StdoutTarget target) {
  RunOptions options = FaultOptions();
  options.stdout_target = target;
  return options;
}

// The run gave up on the console: one line on standard error says why, and
// nothing was written.
void ExpectGivenUp(const ProgramResult& result) {
  EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: cannot write to the console: "))
      << result.errors;
  EXPECT_EQ(result.errors.find_first_of("\r\n", 2), result.errors.size() - 2) << result.errors;
  EXPECT_TRUE(result.errors.ends_with("\r\n")) << result.errors;
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
  EXPECT_FALSE(FileExists("JOKER.DAT"));
}

TEST(StdoutProgramTest, AStandardOutputThatTakesNothingEndsTheRunInOneLine) {
  for (StdoutTarget target : {StdoutTarget::kDevFull, StdoutTarget::kClosedPipe}) {
    if (!CanTarget(target)) continue;
    SCOPED_TRACE(target == StdoutTarget::kDevFull ? "/dev/full" : "pipe without a reader");
    ScratchDir dir;
    WriteKnownCallersBoard();
    // The banner is the first line to fail, and the configuration handler's
    // line fails too: the one-line report goes to standard error instead.
    ExpectGivenUp(DoorWith(dir.path(), Options(target)));
  }
}

TEST(StdoutProgramTest, APipeThatTakesNothingForAWhileIsWaitedFor) {
  const struct {
    StdoutTarget target;
    int read_delay_milliseconds;
    bool whole;
  } cases[] = {
      {StdoutTarget::kFullNonBlockingPipe, 300, true},
      {StdoutTarget::kFullBlockingPipe, 300, true},
      // Longer than a console write waits: by then the run has given up.
      {StdoutTarget::kFullNonBlockingPipe, 7000, false},
      {StdoutTarget::kFullBlockingPipe, 7000, false},
  };
  for (const auto& c : cases) {
    if (!CanTarget(c.target)) continue;
    SCOPED_TRACE(::testing::Message()
                 << (c.target == StdoutTarget::kFullBlockingPipe ? "blocking" : "non-blocking")
                 << ", read after " << c.read_delay_milliseconds << " ms");
    ScratchDir dir;
    WriteKnownCallersBoard();
    RunOptions options = Options(c.target);
    options.stdout_read_delay_milliseconds = c.read_delay_milliseconds;
    const ProgramResult result = DoorWith(dir.path(), options);
    if (c.whole) {
      EXPECT_EQ(result.output, transcript::kLockedOut);
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(ReadWholeFile("JOKER.DAT"), kCallerJokerEntry);
    } else {
      EXPECT_EQ(result.output, "");
      ExpectGivenUp(result);
    }
  }
}

// Standard output and standard error one pipe nobody reads, as they are
// one console: the one wait is all the console costs.  By the time the pipe
// is read the run has ended, so the report it could not write never comes
// after.
TEST(StdoutProgramTest, OnePipeForStandardOutputAndErrorCostsOneWait) {
  for (StdoutTarget target :
       {StdoutTarget::kFullBlockingPipe, StdoutTarget::kFullNonBlockingPipe}) {
    if (!CanTarget(target)) continue;
    SCOPED_TRACE(target == StdoutTarget::kFullBlockingPipe ? "blocking" : "non-blocking");
    ScratchDir dir;
    WriteKnownCallersBoard();
    RunOptions options = Options(target);
    options.capture_stderr = false;
    options.stderr_as_stdout = true;
    // After one wait of 5 s and before a second would end.
    options.stdout_read_delay_milliseconds = 8000;
    const ProgramResult result = DoorWith(dir.path(), options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
    EXPECT_FALSE(FileExists("JOKER.DAT"));
  }
}

}  // namespace
}  // namespace dupward
