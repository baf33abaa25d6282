// dupward.exe with a standard output that is a full pipe, blocking or put in
// non-blocking mode (PIPE_NOWAIT) by another program sharing it, so that it
// takes nothing: a moment of that is waited out and the run is whole; a
// console that takes nothing for good is given up on in bounded time.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

const std::string kKnownNumber = "555-1234 FIRST CALLER Calling From Home\r\n";

TEST(WindowsStdoutTest, APipeThatTakesNothingForAWhileIsWaitedFor) {
  const struct {
    StdoutTarget target;
    int read_delay_milliseconds;
    bool whole;
  } cases[] = {{StdoutTarget::kFullNonBlockingPipe, 300, true},
               {StdoutTarget::kFullNonBlockingPipe, 7000, false},
               {StdoutTarget::kFullBlockingPipe, 300, true},
               {StdoutTarget::kFullBlockingPipe, 7000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.target == StdoutTarget::kFullBlockingPipe ? "blocking" : "non-blocking")
                 << ", read after " << c.read_delay_milliseconds << " ms");
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", kKnownNumber);
    RunOptions options;
    options.environment = {{"COMSPEC", TRUE_BINARY}};
    options.stdout_target = c.target;
    options.stdout_read_delay_milliseconds = c.read_delay_milliseconds;
    options.capture_stderr = true;
    const ProgramResult result = RunProgram(DUPWARD_BINARY, dir.path(), options);
    EXPECT_EQ(result.exit_status, 0);
    if (c.whole) {
      EXPECT_EQ(result.output, transcript::kLockedOut);
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(ReadWholeFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
    } else {
      EXPECT_EQ(result.output, "");
      EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: cannot write to the console: "))
          << result.errors;
      EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kKnownNumber);
      EXPECT_FALSE(FileExists("JOKER.DAT"));
    }
  }
}

}  // namespace
}  // namespace dupward
