// The built program, run as a BBS runs it: in its own directory, with its
// output redirected and no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "door_runner.h"
#include "entries.h"
#include "phonedb/journal.h"
#include "platform/env.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

using transcript::kConfigFailure;
using transcript::kDropFileFailure;

// The ScratchDir member makes its new folder the current directory, so the relative names a test
// writes and the folder RunHere hands to the program are the same place. Each test gets a fresh
// one.
class ProgramTest : public ::testing::Test {
 protected:
  // The default gives the program a command interpreter that can be started; passing an empty map
  // runs it with no COMSPEC.
  ProgramResult RunHere(std::map<std::string, std::string> environment = {
                            {"COMSPEC", TRUE_BINARY}}) {
    return Door(dir.path(), environment);
  }
  ScratchDir dir;
};

TEST_F(ProgramTest, RegistersANewCallerThenFindsTheSameCallerAgain) {
  // The path is spelt in lower case with a backslash, while the folder and file below are upper
  // case, so the first run also depends on the configured name being matched whatever its case.
  WriteWholeFile("dupward.cfg", ConfigBytes("Y", "node1\\tribbs.sys"));
  fs::create_directory("NODE1");
  WriteWholeFile("NODE1/TRIBBS.SYS", DropFileBytes(Caller{}));
  EXPECT_EQ(RunHere().output, transcript::kRegistered);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kCallerRecord);

  // Nothing is reset between the runs: the record the first one wrote is what makes the second a
  // lockout, which must leave DUPWARD.DAT unchanged.
  EXPECT_EQ(RunHere().output, transcript::kLockedOut);
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), kCallerJokerEntry);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kCallerRecord);
}

TEST_F(ProgramTest, EveryEarlyFailureEndsWithItsMessageAndTheCredits) {
  const Caller caller;
  const struct {
    const char* what;
    std::function<void()> prepare;
    const std::string& output;
  } cases[] = {
      {"no configuration", [] {}, kConfigFailure},
      {"four-line configuration", [] { WriteWholeFile("DUPWARD.CFG", "A\r\nB\r\nC\r\nD\r\n"); },
       kConfigFailure},
      {"no drop file", [] { WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y")); }, kDropFileFailure},
      {"nineteen-line drop file",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         std::string bytes = DropFileBytes(caller);
         // Cutting at the start of the last "FIELD 20" drops the twentieth line and leaves
         // nineteen whole ones.
         bytes.resize(bytes.rfind("FIELD 20"));
         WriteWholeFile("TRIBBS.SYS", bytes);
       },
       kDropFileFailure},
      {"unopenable drop file",
       [] { WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "C:\\NO\\SUCH\\DIR\\TRIBBS.SYS")); },
       kDropFileFailure},
      {"DUPWARD.DAT cannot be created",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
         // A folder under the database's name makes opening it as a file fail.
         fs::create_directory("DUPWARD.DAT");
       },
       kDropFileFailure},
      {"no command interpreter",
       [&] {
         WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
         WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
       },
       transcript::kRegisteredNotTold},
  };
  for (const auto& c : cases) {
    // This must come before prepare(), which writes by relative name into whatever folder is
    // current. Its destructor goes back to the fixture's folder, so no case sees another's files.
    ScratchDir case_dir;
    c.prepare();
    // The interpreter is chosen by the case's label, so rewording that label in the table means
    // changing it here too.
    const std::map<std::string, std::string> environment = {
        {"COMSPEC",
         std::string(c.what) == "no command interpreter" ? "/no/such/command" : TRUE_BINARY}};
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Door(case_dir.path(), environment).output, c.output);
  }
}

TEST_F(ProgramTest, ArgumentsAndAMissingComspecChangeNothingButTheInterpreter) {
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("N"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  // No COMSPEC: \COMMAND.COM of the current drive, which is not there.
  const ProgramResult result = RunHere({});
  EXPECT_NE(result.output.find("NO DUPLICATE NUMBER FOUND"), std::string::npos);
  EXPECT_NE(result.output.find("TRIBBS.SYS NOT FOUND"), std::string::npos);
  // The record is written before the interpreter is needed, so it stays although the call ends in
  // the failure message.
  EXPECT_TRUE(fs::exists("DUPWARD.DAT"));
}

// A --forget cut off in the middle of its rewrite leaves its journal (made
// here by the program's own code) and a half-rewritten DUPWARD.DAT: the next
// call puts the file back before it reads it, logs it, and removes the
// journal.
TEST_F(ProgramTest, TheNextCallPutsBackADatabaseThatAForgetLeftHalfRewritten) {
  const std::string database = kCallerRecord + "555-9999 SECOND Calling From X\r\n";
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", database);
  {
    const std::unique_ptr<Env> env = NewSystemEnv();
    const std::unique_ptr<File> file = env->Open("DUPWARD.DAT", OpenMode::kReadWrite);
    file->Lock();
    // The journal has to be written while the file still holds its old bytes, since the two steps
    // below destroy them.
    WriteJournal(*env, *file, {{0, kCallerRecord.size()}}, database.size());
    // Only 12 of the second record's 32 bytes are moved to the front; the truncation then cuts the
    // file to 32, so its tail is still old bytes.
    file->Write("555-9999 SEC", 12);
    file->Truncate(database.size() - kCallerRecord.size());
    file->Close();
  }
  ASSERT_TRUE(FileExists("DUPWARD.JNL"));
  // The caller's number stood in the overwritten first record, so a lockout shows that the file
  // was restored before it was searched.
  EXPECT_EQ(RunHere({{"COMSPEC", TRUE_BINARY}, {"DUPWARD_LOG", "RUN.LOG"}}).output,
            transcript::kLockedOut);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
  EXPECT_FALSE(FileExists("DUPWARD.JNL"));
  EXPECT_FALSE(FileExists("DUPWARD.$$$"));
  const std::string log = ReadWholeFile("RUN.LOG");
  EXPECT_NE(log.find(" rolled back: DUPWARD.DAT is as it was before a --forget that did not "
                     "finish (DUPWARD.JNL put back its bytes from byte 0 on; " +
                     std::to_string(database.size()) + " bytes in all)\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" lockout: "), std::string::npos) << log;
}

}  // namespace
}  // namespace dupward
