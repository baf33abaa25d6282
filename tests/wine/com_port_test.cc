// End to end on Windows' own terms: dupward.exe under Wine runs Wine's own
// cmd.exe, found through the ComSpec entry Wine sets, and cmd.exe writes the
// ECHO commands to COM1, which the prefix maps to a pseudo-terminal.  The
// caller's end of that line gets every byte of both messages exactly.
#include <gtest/gtest.h>

#include <string>

#include "entries.h"
#include "pseudo_terminal.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"
#include "wine_prefix.h"

namespace dupward {
namespace {

TEST(WineComPort, CmdExeSendsBothMessagesToThePortByteForByte) {
  // Raw, as Wine leaves a serial line's settings alone: a cooked one would
  // turn each CR LF into CR CR LF.
  doscmd::PseudoTerminal line;
  const WinePrefix prefix({{"COM1", line.slave_name()}});
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));

  const ProgramResult registered = prefix.Run(DUPWARD_EXE, dir.path());
  EXPECT_EQ(registered.exit_status, 0);
  EXPECT_EQ(registered.output, transcript::kRegistered);
  EXPECT_EQ(line.Drain(), transcript::kNewNumberOnTheLine);

  const ProgramResult locked_out = prefix.Run(DUPWARD_EXE, dir.path());
  EXPECT_EQ(locked_out.exit_status, 0);
  EXPECT_EQ(locked_out.output, transcript::kLockedOut);
  EXPECT_EQ(line.Drain(), transcript::kLockoutOnTheLine);
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), kCallerJokerEntry);
  // Nothing went to another port.
  for (const char* port : {"COM2", "COM3", "COM4"}) {
    EXPECT_EQ(ReadWholeFile(prefix.path() + "/ports/" + port), "") << port;
  }
}

}  // namespace
}  // namespace dupward
