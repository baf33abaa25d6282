#include "phonedb/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "platform/env_wrapper.h"
#include "platform/failure.h"

namespace dupward {
namespace {

const std::string kOld =
    "555-1111 KEPT Calling From A\r\n555-2222 GONE Calling From B\r\n555-3333 KEPT\r\n";
// The offset of the first byte a rewrite changes.
const uint64_t kFrom = kOld.find("555-2222");

// A board whose DUPWARD.DAT has a journal of its bytes from kFrom on, and
// has then been half rewritten.
struct Interrupted {
  Interrupted() {
    board.WriteFile("DUPWARD.DAT", kOld);
    auto database = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
    database->Lock();
    WriteJournal(board, *database, kFrom, kOld.size());
    database->Seek(kFrom);
    database->Write("555-3333 K", 10);
    database->Truncate(kOld.size() - 7);
    database->Close();
    journal = *board.ReadFile("DUPWARD.JNL");
  }
  MemEnv board;
  std::string journal;
};

std::optional<JournalSettled> Settle(MemEnv& board) {
  auto database = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  database->Lock();
  std::optional<JournalSettled> settled = SettleJournal(board, *database);
  database->Close();
  return settled;
}

TEST(Journal, PutsBackTheBytesAndTheLengthAndIsThenGone) {
  Interrupted interrupted;
  EXPECT_EQ(interrupted.journal.size(), 48 + kOld.size() - kFrom);
  const std::optional<JournalSettled> settled = Settle(interrupted.board);
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->rolled_back);
  EXPECT_EQ(settled->journal, "\\DUPWARD.JNL");
  EXPECT_EQ(settled->from, kFrom);
  EXPECT_EQ(settled->size, kOld.size());
  EXPECT_EQ(interrupted.board.Files(),
            (std::map<std::string, std::string>{{"\\DUPWARD.DAT", kOld}}));
  EXPECT_FALSE(Settle(interrupted.board));
}

// A journal that does not check out was never acted on: the rewrite it was
// for had not begun.  It is removed and the database left as it is.
TEST(Journal, OneThatDoesNotCheckOutIsRemovedUntouched) {
  const struct {
    const char* what;
    std::function<void(std::string& journal, MemEnv& board)> spoil;
    std::string why;
  } cases[] = {
      {"empty, as created and never stored", [](std::string& j, MemEnv&) { j.clear(); },
       "it is shorter than its header"},
      {"shorter than its header", [](std::string& j, MemEnv&) { j.resize(47); },
       "it is shorter than its header"},
      {"a byte short", [](std::string& j, MemEnv&) { j.pop_back(); },
       "its length does not check out"},
      {"a byte too many", [](std::string& j, MemEnv&) { j += 'x'; },
       "its length does not check out"},
      {"its mark gone", [](std::string& j, MemEnv&) { j.replace(0, 16, 16, '\0'); },
       "it does not begin as a journal does"},
      {"a length changed", [](std::string& j, MemEnv&) { ++j[16]; },
       "its header does not check out"},
      {"a kept byte changed", [](std::string& j, MemEnv&) { ++j[60]; },
       "the bytes it keeps do not check out"},
      {"zeros where the kept bytes were stored",
       [](std::string& j, MemEnv&) { j.replace(48, 20, 20, '\0'); },
       "the bytes it keeps do not check out"},
      {"DUPWARD.DAT replaced by a shorter file",
       [](std::string&, MemEnv& board) { board.WriteFile("DUPWARD.DAT", "555-1111\r\n"); },
       "DUPWARD.DAT is shorter than where the bytes it keeps begin, so it is another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Interrupted interrupted;
    c.spoil(interrupted.journal, interrupted.board);
    interrupted.board.WriteFile("DUPWARD.JNL", interrupted.journal);
    const std::string database = *interrupted.board.ReadFile("DUPWARD.DAT");
    const std::optional<JournalSettled> settled = Settle(interrupted.board);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->rolled_back);
    EXPECT_EQ(settled->why, c.why);
    EXPECT_EQ(interrupted.board.Files(),
              (std::map<std::string, std::string>{{"\\DUPWARD.DAT", database}}));
  }
}

// --find and --check read DUPWARD.DAT without writing it, but a journal
// there is settled first, through a handle that may write.
TEST(Journal, AReaderSettlesItBeforeItReads) {
  class Opens final : public EnvWrapper {
   public:
    explicit Opens(MemEnv& board) : EnvWrapper(board) {}
    std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
      if (mode == OpenMode::kReadWrite) opened_for_writing.emplace_back(name);
      return EnvWrapper::Open(name, mode);
    }
    std::vector<std::string> opened_for_writing;
  };
  for (const bool interrupted_before : {false, true}) {
    Interrupted interrupted;
    if (!interrupted_before) Settle(interrupted.board);
    Opens env(interrupted.board);
    std::vector<JournalSettled> reported;
    auto database = OpenLockedDatabase(
        env, OpenMode::kRead, [&](const JournalSettled& settled) { reported.push_back(settled); });
    char bytes[200];
    EXPECT_EQ(std::string(bytes, database->Read(bytes, sizeof bytes)), kOld);
    EXPECT_EQ(reported.size(), interrupted_before ? 1u : 0u);
    EXPECT_EQ(env.opened_for_writing.size(), interrupted_before ? 1u : 0u);
  }
}

// One that cannot be settled keeps every run away from the half-rewritten
// file, and stays for the next.
TEST(Journal, OneThatCannotBeSettledFailsTheOpenAndStays) {
  Interrupted interrupted;
  interrupted.board.SetReadOnly("DUPWARD.DAT", true);
  EXPECT_THROW(OpenLockedDatabase(interrupted.board, OpenMode::kRead), Failure);
  EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.JNL"), interrupted.journal);
  interrupted.board.SetReadOnly("DUPWARD.DAT", false);
  EXPECT_TRUE(Settle(interrupted.board)->rolled_back);
  EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.DAT"), kOld);
}

}  // namespace
}  // namespace dupward
