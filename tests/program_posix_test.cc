// The built program, run as a BBS runs it, where what the names lead to is
// POSIX's own: a link to /dev/zero, a FIFO, and names that differ only in
// letter case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

using transcript::kDropFileFailure;
using transcript::kRegistered;

// Each file DupWard opens by name, put in its place a symbolic link to
// /dev/zero (which never ends) or a FIFO (whose other end never comes): the
// run fails in that file's scope at once and holds no lock meanwhile.
TEST(PosixProgramTest, EveryFileMustBeARegularFile) {
  const struct {
    const char* file;
    const std::string& output;
  } cases[] = {
      {"DUPWARD.CFG", transcript::kConfigFailure},
      {"TRIBBS.SYS", kDropFileFailure},
      {"DUPWARD.DAT", kDropFileFailure},
      {"JOKER.DAT", transcript::kLockoutFailsAtJokerList},
      {"CALLERS.LOG", transcript::kLockoutFailsAtCallersLog},
      {"SYSOP.BBS", transcript::kLockoutFailsAtSysopScreen},
  };
  for (const bool fifo : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (fifo ? " as a FIFO" : " as a link to /dev/zero"));
      ScratchDir case_dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
      fs::remove(c.file);
      if (fifo) {
        ASSERT_EQ(::mkfifo(c.file, 0600), 0);
      } else {
        fs::create_symlink("/dev/zero", c.file);
      }
      RunOptions options;
      options.environment = {{"COMSPEC", TRUE_BINARY}};
      options.time_limit_seconds = 20;
      const ProgramResult result = RunProgram(DUPWARD_BINARY, case_dir.path(), options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(fs::is_fifo(c.file), fifo);
    }
  }
}

// TRIBBS.SYS and tribbs.sys are two files here but one name on DOS.  A
// configuration that spells the name exactly gets that file; one that spells
// it a third way is refused rather than handed the stale one.
TEST(PosixProgramTest, CaseVariantsOfAFileNameAreNeverGuessedBetween) {
  Caller stale;
  stale.name = "STALE CALLER";
  stale.telephone = "555-0000";
  const struct {
    const char* drop_file;
    const std::string& output;
    std::string database;
  } cases[] = {
      {"TRIBBS.SYS", kRegistered, kCallerRecord},
      {"tribbs.sys", kRegistered, RecordOf(stale)},
      {"TriBBS.Sys", kDropFileFailure, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drop_file);
    ScratchDir case_dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", c.drop_file));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("tribbs.sys", DropFileBytes(stale));
    const ProgramResult result = RunDupward(case_dir.path(), {{"COMSPEC", TRUE_BINARY}});
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), c.database);
  }
}

}  // namespace
}  // namespace dupward
