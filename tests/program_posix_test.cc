// The built program, run as a BBS runs it, where what the names lead to is
// POSIX's own: a link to /dev/zero, a FIFO, a file of procfs, and names that
// differ only in letter case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

const std::string kFrame35 = " " + std::string(34, '-') + "\r\n";
const std::string kFrame36 = " " + std::string(34, '-') + " \r\n";

// A file of the kernel's own that blocks its reader: /proc/kmsg waits for
// the next kernel message.  Where it may not be read, another file of procfs
// stands in, which is refused all the same.
std::string BlockingKernelFile() {
  return ::access("/proc/kmsg", R_OK) == 0 ? "/proc/kmsg" : "/proc/self/status";
}

// What stands where a file of the board should be, put there by `put`
// (which may fail the test) in place of the file `name`.
struct Impostor {
  const char* description;
  void (*put)(const std::string& name);
};

const Impostor kDevZero{" as a link to /dev/zero",
                        [](const std::string& name) { fs::create_symlink("/dev/zero", name); }};
const Impostor kFifo{" as a FIFO",
                     [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }};
const Impostor kKernelFile{" as a link to a file of procfs", [](const std::string& name) {
                             fs::create_symlink(BlockingKernelFile(), name);
                           }};

void PutInPlace(const std::string& name, const Impostor& what) {
  fs::remove(name);
  what.put(name);
}

// Each file DupWard opens by name, put in its place a symbolic link to
// /dev/zero (which never ends), a FIFO (whose other end never comes) or a
// file of procfs (which looks regular, and may block its reader for good):
// the run fails in that file's scope at once and holds no lock meanwhile.
TEST(PosixProgramTest, EveryFileMustBeARegularFile) {
  const std::string config_failure =
      "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!\r\n\r\n" + kCredits;
  const std::string lockout_fails_at_screen = transcript::kLockoutHead +
                                              "| ADDING TO CALLERS.LOG !!!        |\r\n"
                                              "| CREATING SYSOP LOGON SCREEN !!!  |\r\n"
                                              "| ERROR CREATING SYSOP SCREEN !!!  |\r\n" +
                                              kFrame36 + kCredits;
  const struct {
    const char* file;
    std::string output;
  } cases[] = {
      {"DUPWARD.CFG", config_failure},
      {"TRIBBS.SYS", kDropFailure},
      {"DUPWARD.DAT", kDropFailure},
      {"JOKER.DAT",
       transcript::kLockoutHead + "| ERROR LOCATING JOKER.DAT !!!     |\r\n" + kFrame35 + kCredits},
      {"CALLERS.LOG", transcript::kLockoutHead + "| ADDING TO CALLERS.LOG !!!        |\r\n" +
                          "| ERROR LOCATING CALLERS.LOG !!!   |\r\n" + kFrame35 + kCredits},
      {"SYSOP.BBS", lockout_fails_at_screen},
  };
  for (const Impostor* what : {&kDevZero, &kFifo, &kKernelFile}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + what->description);
      ScratchDir case_dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", "555-1234 FIRST CALLER Calling From Home\r\n");
      PutInPlace(c.file, *what);
      RunOptions options;
      options.environment = {{"COMSPEC", "/bin/true"}};
      options.time_limit_seconds = 20;
      const ProgramResult result = RunProgram(DUPWARD_BINARY, case_dir.path(), options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(fs::is_fifo(c.file), what == &kFifo);
    }
  }
}

// The sysop's commands read the same files and refuse a file of procfs as
// the door does, instead of waiting on it for good: --check names it as
// something to fix, --find and --forget give up on DUPWARD.DAT.
TEST(PosixProgramTest, TheSysopCommandsRefuseAFileOfTheKernelsOwn) {
  const std::string cannot_read = "cannot be read: ";
  const struct {
    const char* file;
    std::vector<std::string> arguments;
    int exit_status;
    std::string says;
  } cases[] = {
      {"DUPWARD.DAT", {"--find", "555-1234"}, 1, "cannot read DUPWARD.DAT: DUPWARD.DAT is on proc"},
      {"DUPWARD.DAT", {"--forget", "555-1234"}, 1, "DUPWARD.DAT is as it was"},
      {"DUPWARD.DAT", {"--check"}, 1, "FIX   DUPWARD.DAT: " + cannot_read},
      {"DUPWARD.CFG", {"--check"}, 1, "FIX   DUPWARD.CFG: " + cannot_read},
      {"TRIBBS.SYS", {"--check"}, 1, "drop file: " + cannot_read},
      {"JOKER.DAT", {"--check"}, 1, "joker list: " + cannot_read},
      {"CALLERS.LOG", {"--check"}, 1, "callers log: " + cannot_read},
      {"SYSOP.BBS", {"--check"}, 1, "sysop logon screen: " + cannot_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments[0]) + " with " + c.file + kKernelFile.description);
    ScratchDir case_dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", "555-1234 FIRST CALLER Calling From Home\r\n");
    for (const char* appended : {"JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"}) {
      WriteWholeFile(appended, "");
    }
    PutInPlace(c.file, kKernelFile);
    RunOptions options;
    options.arguments = c.arguments;
    options.environment = {{"COMSPEC", "/bin/true"}};
    options.capture_stderr = true;
    options.time_limit_seconds = 20;
    const ProgramResult result = RunProgram(DUPWARD_BINARY, case_dir.path(), options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_symlink(c.file));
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
    std::string output;
    std::string database;
  } cases[] = {
      {"TRIBBS.SYS", kRegistered, "555-1234 JOHN SMITH Calling From Springfield, IL\r\n"},
      {"tribbs.sys", kRegistered, "555-0000 STALE CALLER Calling From Springfield, IL\r\n"},
      {"TriBBS.Sys", kDropFailure, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drop_file);
    ScratchDir case_dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", c.drop_file));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("tribbs.sys", DropFileBytes(stale));
    const ProgramResult result = RunDupward(case_dir.path(), {{"COMSPEC", "/bin/true"}});
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), c.database);
  }
}

}  // namespace
}  // namespace dupward
