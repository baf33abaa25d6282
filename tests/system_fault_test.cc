// Failures the real system produces, on the built program: a file-size limit
// that stops a write half way.  Every run must end by itself with status 0
// and leave no part of an entry.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "door_runner.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

RunOptions Options(uint64_t file_size_limit) {
  RunOptions options = FaultOptions();
  options.file_size_limit = file_size_limit;
  return options;
}

// A file-size limit stops a write part way, as a full disk does.  Wherever
// it falls, the entry being written is taken back whole, the entries before
// it stay, and the files after it are not touched.
TEST(SystemFaultTest, AFileSizeLimitMidEntryTakesTheWholeEntryBack) {
  const std::string old_jokers = "OLD JOKER\r\nRECORD 0001\r\n";
  const struct {
    const char* what;
    const char* lockout_switch;
    uint64_t limit;
    const std::string& output;
    std::map<std::string, std::optional<std::string>> files;
  } cases[] = {
      {"in the joker entry",
       "Y",
       old_jokers.size() + 15,
       transcript::kLockoutFailsAtJokerList,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", std::nullopt}}},
      {"in the callers-log block",
       "Y",
       300,
       transcript::kLockoutFailsAtCallersLog,
       {{"JOKER.DAT", old_jokers + kCallerJokerEntry},
        {"CALLERS.LOG", ""},
        {"SYSOP.BBS", std::nullopt}}},
      {"in the quiet alert block",
       "N",
       300,
       transcript::kQuietFailsAtSysopScreen,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", ""}}},
  };
  // A BBS may start the program with SIGXFSZ at its default, which would
  // kill it in the middle of the write, so it must not depend on it being
  // ignored.
  for (bool ignored : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (ignored ? ", SIGXFSZ ignored" : ", SIGXFSZ at its default"));
      ScratchDir dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes(c.lockout_switch));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
      WriteWholeFile("JOKER.DAT", old_jokers);
      RunOptions options = Options(c.limit);
      options.ignore_file_size_signal = ignored;
      const ProgramResult result = DoorWith(dir.path(), options);
      EXPECT_EQ(result.output, c.output);
      for (const auto& [name, bytes] : c.files) {
        EXPECT_EQ(FileExists(name), bytes.has_value()) << name;
        if (bytes) {
          EXPECT_EQ(ReadWholeFile(name), *bytes) << name;
        }
      }
      EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
    }
  }
}

TEST(SystemFaultTest, AFileSizeLimitKeepsTheDatabaseAndItsEndMark) {
  const std::string database = "555-0001 ALICE Calling From Here\r\n\x1a";
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", database);
  const ProgramResult result = DoorWith(dir.path(), Options(database.size() + 10));
  EXPECT_EQ(result.output, transcript::kDropFileFailure);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
}

}  // namespace
}  // namespace dupward
