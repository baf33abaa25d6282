// End to end: dupward runs doscmd as its command interpreter, and the text
// crosses a real pseudo-terminal to the caller's side of the line.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "pseudo_terminal.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward::doscmd {
namespace {

TEST(SerialLineTest, TheCallerReceivesBothMessagesExactly) {
  PseudoTerminal line;
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  const std::map<std::string, std::string> environment = {{"COMSPEC", DOSCMD_BINARY},
                                                          {"COM1", line.slave_name()}};

  const ProgramResult registered = RunDupward(dir.path(), environment);
  EXPECT_EQ(registered.exit_status, 0);
  EXPECT_EQ(registered.output, transcript::kRegistered);
  EXPECT_EQ(line.Drain(), transcript::kNewNumberOnTheLine);

  const ProgramResult locked_out = RunDupward(dir.path(), environment);
  EXPECT_EQ(locked_out.exit_status, 0);
  EXPECT_EQ(locked_out.output, transcript::kLockedOut);
  EXPECT_EQ(line.Drain(), transcript::kLockoutOnTheLine);
}

}  // namespace
}  // namespace dupward::doscmd
