// The built program, run as a BBS runs it: in its own directory, with its
// output redirected and no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

using transcript::kBanner;
using transcript::kCredits;
using transcript::kRegistered;

const std::string kDropFailure =
    kBanner + "\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n\r\n" + kCredits;

class ProgramTest : public ::testing::Test {
 protected:
  ProgramResult RunHere(std::map<std::string, std::string> environment = {
                            {"COMSPEC", TRUE_BINARY}}) {
    ProgramResult result = RunDupward(dir.path(), environment);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.signalled);
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.output.find(kPassword), std::string::npos);
    return result;
  }
  ScratchDir dir;
};

TEST_F(ProgramTest, RegistersANewCallerThenFindsTheSameCallerAgain) {
  WriteWholeFile("dupward.cfg", ConfigBytes("Y", "node1\\tribbs.sys"));
  fs::create_directory("NODE1");
  WriteWholeFile("NODE1/TRIBBS.SYS", DropFileBytes(Caller{}));
  EXPECT_EQ(RunHere().output, kRegistered);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");

  EXPECT_EQ(RunHere().output, transcript::kLockedOut);
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
}

TEST_F(ProgramTest, EveryEarlyFailureEndsWithItsMessageAndTheCredits) {
  const std::string config_failure =
      "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!\r\n\r\n" + kCredits;
  const Caller caller;
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::string output;
  } cases[] = {
      {"no configuration", [] {}, config_failure},
      {"four-line configuration", [] { WriteWholeFile("DUPWARD.CFG", "A\r\nB\r\nC\r\nD\r\n"); },
       config_failure},
      {"no drop file", [] { WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y")); }, kDropFailure},
      {"nineteen-line drop file",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         std::string bytes = DropFileBytes(caller);
         bytes.resize(bytes.rfind("FIELD 20"));
         WriteWholeFile("TRIBBS.SYS", bytes);
       },
       kDropFailure},
      {"unopenable drop file",
       [] { WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "C:\\NO\\SUCH\\DIR\\TRIBBS.SYS")); },
       kDropFailure},
      {"DUPWARD.DAT cannot be created",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
         fs::create_directory("DUPWARD.DAT");
       },
       kDropFailure},
      {"no command interpreter",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
       },
       kBanner +
           "\r\nNO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT\r\n\r\n"
           "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n\r\n" +
           kCredits},
  };
  for (const auto& c : cases) {
    ScratchDir case_dir;
    c.prepare();
    const std::map<std::string, std::string> environment = {
        {"COMSPEC",
         std::string(c.what) == "no command interpreter" ? "/no/such/command" : TRUE_BINARY}};
    const ProgramResult result = RunDupward(case_dir.path(), environment);
    EXPECT_EQ(result.output, c.output) << c.what;
    EXPECT_EQ(result.exit_status, 0) << c.what;
  }
}

TEST_F(ProgramTest, ArgumentsAndAMissingComspecChangeNothingButTheInterpreter) {
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("N"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  // No COMSPEC: \COMMAND.COM of the current drive, which is not there.
  const ProgramResult result = RunHere({});
  EXPECT_NE(result.output.find("NO DUPLICATE NUMBER FOUND"), std::string::npos);
  EXPECT_NE(result.output.find("TRIBBS.SYS NOT FOUND"), std::string::npos);
  EXPECT_TRUE(fs::exists("DUPWARD.DAT"));
}

}  // namespace
}  // namespace dupward
