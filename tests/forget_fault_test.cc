// --forget is cut off at every operation: the operation fails (a full disk,
// a failed device), or the power goes there and what was not yet stored is
// lost.  Whatever the moment, DUPWARD.DAT is afterwards exactly as it was
// or exactly as the --forget leaves it, for the --forget itself or for the
// next run that takes its lock, and DUPWARD.BAK is as it was or a whole copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/check.h"
#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "platform/failure.h"
#include "run/run.h"
#include "run_fixture.h"
#include "sysop/records.h"

namespace dupward {
namespace {

constexpr char kNumber[] = "555-7777";
constexpr char kOlderCopy[] = "an older copy\r\n";

// Records over more than one block of every copy, with a second account of
// kNumber every 200th, the first of them between a line ended by a bare CR
// and one that begins with a LF, so its removal keeps the LF that ends it;
// and bytes hidden behind a Ctrl-Z at the end.
struct Database {
  Database() {
    for (int i = 0; i < 2400; ++i) {
      const bool second = i % 200 == 7;
      const std::string record =
          second ? std::string(kNumber) + " SECOND ACCOUNT " + std::to_string(i) + "\r\n"
                 : (i == 8 ? "\n555-0" : "555-0") + std::to_string(100'000 + i) + " CALLER " +
                       std::to_string(i) + (i == 6 ? " Calling From X\r" : " Calling From Y\r\n");
      old += record;
      if (!second) kept += record;
      if (i == 7) kept += "\n";
    }
    old +=
        "\x1a"
        "HIDDEN\r\n";
    kept +=
        "\x1a"
        "HIDDEN\r\n";
  }
  std::string old;
  std::string kept;
};
const Database kDatabase;

// A board whose caller is found in a record the --forget keeps: a call is
// a lockout, which leaves DUPWARD.DAT as it is.
void Prepare(MemEnv& board) {
  Caller caller;
  caller.telephone = "555-0100100";
  board.environment["COMSPEC"] = "C:\\COMMAND.COM";
  board.environment["DUPWARD_LOG"] = "RUN.LOG";
  board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  board.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
  board.WriteFile("DUPWARD.DAT", kDatabase.old);
  board.WriteFile("DUPWARD.BAK", kOlderCopy);
}

int Forget(Env& env, const std::string& number = kNumber) {
  try {
    return ForgetRecords(env, number);
  } catch (const Failure&) {
    // Only the report's own last line can fail this late.
    return -1;
  }
}

std::vector<OperationRecord> CleanForget() {
  MemEnv board;
  Prepare(board);
  FaultInjectionEnv counting(board);
  EXPECT_EQ(Forget(counting), 0);
  EXPECT_EQ(board.ReadFile("DUPWARD.DAT"), kDatabase.kept);
  EXPECT_EQ(board.ReadFile("DUPWARD.BAK"), kDatabase.old);
  return counting.operation_log;
}

// The files of the board that --forget writes or leaves, apart from the
// leftover of a temporary file, which the next --forget removes.
std::map<std::string, std::string> ForgetsFiles(const MemEnv& board) {
  std::map<std::string, std::string> files;
  for (const char* name : {"DUPWARD.DAT", "DUPWARD.BAK", "DUPWARD.JNL"}) {
    if (std::optional<std::string> bytes = board.ReadFile(name)) files[name] = *bytes;
  }
  return files;
}

std::map<std::string, std::string> Expected(const std::string& database, const std::string& bak) {
  return {{"DUPWARD.DAT", database}, {"DUPWARD.BAK", bak}};
}

TEST(ForgetFaultTest, AFailureAnywhereLeavesTheDatabaseAsItWasOrAsItShouldBe) {
  const std::vector<OperationRecord> clean = CleanForget();
  const long backup = FindOperation(clean, Operation::kRename, "DUPWARD.BAK");
  // The journal is named after where DUPWARD.DAT is: here, from the root.
  const long journal = FindOperation(clean, Operation::kRename, "\\DUPWARD.JNL");
  const long rewrite = FindOperation(clean, Operation::kWrite, "DUPWARD.DAT");
  ASSERT_GT(journal, backup);
  ASSERT_GT(rewrite, journal);
  long failures = 0;
  long put_back = 0;
  for (long fail_at = 1; fail_at <= static_cast<long>(clean.size()); ++fail_at) {
    for (size_t lands : {0u, 3u}) {
      SCOPED_TRACE("operation " + std::to_string(fail_at) + " of " + std::to_string(clean.size()) +
                   " fails, " + std::to_string(lands) + " bytes landing");
      MemEnv board;
      Prepare(board);
      FaultInjectionEnv env(board);
      env.fail_at = {fail_at};
      env.failed_write_lands = lands;
      const int status = Forget(env);
      ++failures;
      const std::string& out = board.stdout_bytes;
      const std::string bak = fail_at > backup ? kDatabase.old : kOlderCopy;
      if (status == 0) {
        EXPECT_EQ(ForgetsFiles(board), Expected(kDatabase.kept, kDatabase.old)) << out;
        continue;
      }
      if (board.ReadFile("DUPWARD.DAT") == kDatabase.kept) {
        // Only once the rewrite is complete: a failed close, or the last
        // line of the report.
        EXPECT_TRUE(status == -1 || out.find("was rewritten") != std::string::npos) << out;
        continue;
      }
      EXPECT_EQ(ForgetsFiles(board), Expected(kDatabase.old, bak)) << out;
      EXPECT_NE(out.find("DUPWARD.DAT is as it was"), std::string::npos) << out;
      put_back += fail_at >= rewrite;
      // A DUPWARD.$$$ is left only where its removal failed.
      if (board.Exists("DUPWARD.$$$")) {
        EXPECT_EQ(clean[fail_at - 1].operation, Operation::kRemove);
      }
    }
  }
  EXPECT_GT(put_back, 10);
  std::printf("--forget: %ld failures injected, %ld in the rewrite itself\n", failures, put_back);
}

// The next runs that take the lock of DUPWARD.DAT, one after each power cut
// in turn: a call, --find, --check, and a --forget that finds nothing; and
// what each says of a roll-back (a call's console says nothing new).
const struct {
  const char* what;
  std::function<void(MemEnv&)> run;
  const char* says;
} kNextRuns[] = {
    {"a call", [](MemEnv& board) { dupward::Run(board); }, nullptr},
    {"--find", [](MemEnv& board) { FindRecords(board, kNumber); },
     "rolled back: DUPWARD.DAT is as it was"},
    {"--check", [](MemEnv& board) { CheckNode(board); },
     "note  DUPWARD.DAT: rolled back: DUPWARD.DAT is as it was"},
    {"--forget", [](MemEnv& board) { Forget(board, "999-9999"); },
     "rolled back: DUPWARD.DAT is as it was"},
};

TEST(ForgetFaultTest, APowerCutAtAnyMomentLeavesTheOldFileOrTheNewToTheNextRun) {
  const std::vector<OperationRecord> clean = CleanForget();
  const long backup = FindOperation(clean, Operation::kRename, "DUPWARD.BAK");
  const long voided = FindOperation(clean, Operation::kRename, "\\DUPWARD.$$$");
  ASSERT_GT(voided, FindOperation(clean, Operation::kSync, "DUPWARD.DAT"));
  // Which files' writes that were not yet synced reached the disk anyway.
  const std::vector<std::string> kept_unsynced[] = {
      {},
      {"DUPWARD.DAT"},
      {"DUPWARD.$$$", "DUPWARD.JNL", "DUPWARD.BAK"},
      {"DUPWARD.DAT", "DUPWARD.$$$", "DUPWARD.JNL", "DUPWARD.BAK"},
  };
  long moments = 0;
  long rolled_back = 0;
  for (long cut = 1; cut <= static_cast<long>(clean.size()) + 1; ++cut) {
    for (const std::vector<std::string>& kept : kept_unsynced) {
      const auto& next = kNextRuns[moments % std::size(kNextRuns)];
      SCOPED_TRACE("power cut at operation " + std::to_string(cut) + " of " +
                   std::to_string(clean.size()) + " keeping " + std::to_string(kept.size()) +
                   " files' unsynced writes, then " + next.what);
      MemEnv board;
      Prepare(board);
      FaultInjectionEnv env(board);
      env.files_fail_from = cut;
      Forget(env);
      board.CutPower(kept);
      ++moments;
      const std::string left = board.ReadFile("DUPWARD.DAT").value_or("");
      board.stdout_bytes.clear();

      next.run(board);
      const std::string log = board.ReadFile("RUN.LOG").value_or("");
      // The rewrite stands once its journal is voided, and only then.
      const std::string& database = cut > voided ? kDatabase.kept : kDatabase.old;
      EXPECT_EQ(ForgetsFiles(board), Expected(database, cut > backup ? kDatabase.old : kOlderCopy));
      if (left != kDatabase.old && left != kDatabase.kept) {
        EXPECT_NE(log.find(" rolled back: DUPWARD.DAT is as it was"), std::string::npos) << log;
        const std::string& out = board.stdout_bytes;
        if (next.says != nullptr) {
          EXPECT_NE(out.find(next.says), std::string::npos) << out;
        } else {
          EXPECT_EQ(out.find("rolled back"), std::string::npos) << out;
        }
        ++rolled_back;
      }
    }
  }
  EXPECT_GT(rolled_back, 20);
  std::printf("--forget: power cut at %ld moments, %ld of them rolled back by the next run\n",
              moments, rolled_back);
}

}  // namespace
}  // namespace dupward
