// The built doscmd, run as the command interpreter would be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "program_runner.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"

namespace dupward::doscmd {
namespace {

namespace fs = std::filesystem;

// Runs the built program in the directory that is current at the time of the call, so a test makes
// its ScratchDir first; relative names in an ECHO line then mean the same files to the program and
// to the test. Standard error is captured because the tests check it as closely as the output.
ProgramResult Doscmd(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment = {},
                     int time_limit_seconds = 30) {
  RunOptions options;
  options.arguments = args;
  options.environment = environment;
  options.capture_stderr = true;
  options.time_limit_seconds = time_limit_seconds;
  return RunProgram(DOSCMD_BINARY, fs::current_path().string(), options);
}

TEST(DoscmdProgramTest, EveryTargetFormGetsTheEchoedLine) {
  ScratchDir dir;
  std::map<std::string, std::string> environment;
  for (int port = 1; port <= 4; ++port) {
    const std::string capture = dir.path() + "/PORT" + std::to_string(port);
    // The file has to exist beforehand: a port mapped to a missing path is refused, as a later
    // test checks.
    WriteWholeFile(capture, "");
    environment["COM" + std::to_string(port)] = capture;
  }
  // The order of the rows matters, because three of them share capture.txt. The first makes it
  // with "five", the second adds "six" under the name in capitals, so the existing file must be
  // found whatever the case, and the third replaces both with "seven".
  const struct {
    std::vector<std::string> args;
    const char* file;
    std::string bytes;
  } cases[] = {
      {{"/C", "ECHO one >> COM1"}, "PORT1", "one \r\n"},
      {{"/c", "echo two >> com2:"}, "PORT2", "two \r\n"},
      {{"/C", "Echo three>COM3"}, "PORT3", "three\r\n"},
      // Typed in a shell: the words after /C are joined by blanks.
      {{"/C", "ECHO", "four", ">>", "Com4"}, "PORT4", "four \r\n"},
      {{"/C", "ECHO five >> capture.txt"}, "capture.txt", "five \r\n"},
      {{"/C", "ECHO six >> CAPTURE.TXT"}, "capture.txt", "five \r\nsix \r\n"},
      {{"/C", "ECHO seven > capture.txt"}, "capture.txt", "seven \r\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Doscmd(c.args, environment);
    // args[1] labels the case, so each row needs something after /C.
    EXPECT_EQ(result.exit_status, 0) << c.args[1] << result.errors;
    EXPECT_EQ(result.output, "") << c.args[1];
    EXPECT_EQ(ReadWholeFile(c.file), c.bytes) << c.args[1];
  }

  const ProgramResult to_nul = Doscmd({"/C", "ECHO gone > nul"}, environment);
  // Dropped text still counts as success.
  EXPECT_EQ(to_nul.exit_status, 0);
  EXPECT_EQ(to_nul.output, "");
  const ProgramResult to_stdout = Doscmd({"/C", "echo shown"}, environment);
  EXPECT_EQ(to_stdout.exit_status, 0);
  EXPECT_EQ(to_stdout.output, "shown\r\n");
  const ProgramResult exit = Doscmd({"/C", "exit"}, environment);
  EXPECT_EQ(exit.exit_status, 0);
  // Joining the streams lets one check show that both stayed empty.
  EXPECT_EQ(exit.output + exit.errors, "");
  // Nothing but the capture files and the one file named.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5);
}

TEST(DoscmdProgramTest, UnknownCommandIsStatusOneWithOneLine) {
  ScratchDir dir;
  const ProgramResult result = Doscmd({"/C", "DEL *.*"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.errors, "Bad command or file name\r\n");
  EXPECT_EQ(result.output, "");
}

TEST(DoscmdProgramTest, AMissingDeviceFailsWithoutCreatingAFile) {
  ScratchDir dir;
  // The path lies inside the scratch directory, so a file made by mistake would be seen by the
  // checks at the end.
  const std::string missing = dir.path() + "/ttyUSB7";
  const ProgramResult result = Doscmd({"/C", "ECHO x >> COM2"}, {{"COM2", missing}});
  // Shows that the program ended by itself and was not stopped by the time limit.
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1);
  // Only the number of lines is fixed here, not the wording of the error.
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  EXPECT_FALSE(FileExists(missing));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DoscmdProgramTest, AnUnmappedPortIsRefusedNamingItsVariable) {
  ScratchDir dir;
  // The system's own serial devices are there to be guessed, and must not be.
  for (const auto& environment :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"COM2", ""}}}) {
    // An empty variable must be treated like one that is not set. The port is typed with a colon,
    // yet the message names plain COM2, the name of the variable to set.
    const ProgramResult result = Doscmd({"/C", "ECHO x >> COM2:"}, environment);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.errors,
              "doscmd: COM2 is not mapped: set COM2 to the caller's device in the door's "
              "command: COM2=$(tty) when the BBS gives the door the caller's terminal, or the "
              "node's serial device, such as COM2=/dev/ttyS1 for a modem\r\n");
    EXPECT_EQ(result.output, "");
  }
  // The refused port must not have been taken for a file name either.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DoscmdProgramTest, ALineThatTakesNoMoreIsGivenUp) {
  PseudoTerminal line;
  // Must come before the run, so that the program meets a line that is already full.
  line.FillSlave();
  // The limit is twice the default, which leaves the program time to give up by itself; the check
  // on timed_out tells that apart from being stopped by the runner.
  const ProgramResult result = Doscmd({"/C", "ECHO x >> COM1"}, {{"COM1", line.slave_name()}}, 60);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.errors.find("gave up"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace dupward::doscmd
