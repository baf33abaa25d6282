#include "phonedb/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "platform/env_wrapper.h"
#include "platform/failure.h"

namespace dupward {
namespace {

const std::string kOld =
    "555-1111 KEPT Calling From A\r\n555-2222 GONE Calling From B\r\n555-3333 KEPT\r\n";
// The offset of the first byte a rewrite changes, and what it leaves.
const uint64_t kFrom = kOld.find("555-2222");
const uint64_t kGone = kOld.find("555-3333") - kFrom;
const std::string kNew = kOld.substr(0, kFrom) + kOld.substr(kFrom + kGone);
// The journal's header and its one stretch.
constexpr size_t kJournalHead = 104;

// A board whose DUPWARD.DAT has a journal of its bytes from kFrom on, and
// has then been half rewritten.
struct Interrupted {
  Interrupted() {
    board.WriteFile("DUPWARD.DAT", kOld);
    auto database = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
    database->Lock();
    WriteJournal(board, *database, {{kFrom, kFrom + kGone}}, kOld.size());
    database->Seek(kFrom);
    database->Write("555-3333 K", 10);
    database->Close();
    journal = *board.ReadFile("DUPWARD.JNL");
  }
  MemEnv board;
  std::string journal;
};

// Opens for writing and takes the lock because SettleJournal expects both of its caller. Empty
// when the board has no journal.
std::optional<JournalSettled> Settle(MemEnv& board) {
  auto database = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  database->Lock();
  std::optional<JournalSettled> settled = SettleJournal(board, *database);
  database->Close();
  return settled;
}

TEST(Journal, PutsBackTheBytesAndTheLengthAndIsThenGone) {
  Interrupted interrupted;
  EXPECT_EQ(interrupted.journal.size(), kJournalHead + kOld.size() - kFrom);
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

// Every state a cut-off rewrite or roll-back can leave, as a disk leaves
// it: each byte from the first kept one old, new or never written, and the
// length anywhere between the two.
TEST(Journal, EveryStateACutRewriteLeavesIsRolledBack) {
  uint64_t random = 0x2545f4914f6cdd1du;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Interrupted interrupted;
    std::string state = kOld;
    state.resize(kNew.size() + random % (kGone + 1));
    for (size_t i = kFrom; i < state.size(); ++i) {
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      const char* const choices[] = {kOld.data(), kNew.data(), "\0"};
      const unsigned pick = random % 3;
      if (pick == 1 && i >= kNew.size()) continue;  // the rewrite leaves old bytes there
      state[i] = pick == 2 ? '\0' : choices[pick][i];
    }
    auto database = interrupted.board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
    database->Truncate(0);
    database->Write(state.data(), state.size());
    database->Close();
    EXPECT_TRUE(Settle(interrupted.board)->rolled_back);
    EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.DAT"), kOld);
  }
}

// A journal that does not check out, or that was not made for DUPWARD.DAT
// as it is now, is set aside as DUPWARD.JNX, and DUPWARD.DAT left exactly
// as it is, whatever happened to either.
TEST(Journal, OneNotMadeForTheFileAsItIsIsSetAsideAndTheFileLeftAlone) {
  // Writes DUPWARD.DAT anew through its own handle: the same file.
  const auto rewrite = [](MemEnv& board, const std::string& bytes) {
    auto database = board.Open("DUPWARD.DAT", OpenMode::kReadWrite);
    database->Truncate(0);
    database->Write(bytes.data(), bytes.size());
    database->Close();
  };
  const struct {
    const char* what;
    std::function<void(std::string& journal, MemEnv& board)> spoil;
    std::string why;
  } cases[] = {
      {"empty, as created and never stored", [](std::string& j, MemEnv&) { j.clear(); },
       "it is shorter than its header"},
      {"shorter than its header", [](std::string& j, MemEnv&) { j.resize(87); },
       "it is shorter than its header"},
      {"a byte short", [](std::string& j, MemEnv&) { j.pop_back(); },
       "its length does not check out"},
      {"a byte too many", [](std::string& j, MemEnv&) { j += 'x'; },
       "its length does not check out"},
      {"its mark gone", [](std::string& j, MemEnv&) { j.replace(0, 16, 16, '\0'); },
       "it does not begin as a journal does"},
      {"a length changed", [](std::string& j, MemEnv&) { ++j[16]; },
       "its header does not check out"},
      {"a stretch changed", [](std::string& j, MemEnv&) { ++j[96]; },
       "its header does not check out"},
      {"a hostile count of stretches", [](std::string& j, MemEnv&) { j[47] = '\x7f'; },
       "its header does not check out"},
      {"a kept byte changed", [](std::string& j, MemEnv&) { ++j[kJournalHead + 5]; },
       "the bytes it keeps do not check out"},
      {"zeros where the kept bytes were stored",
       [](std::string& j, MemEnv&) { j.replace(kJournalHead, 20, 20, '\0'); },
       "the bytes it keeps do not check out"},
      {"one of an earlier version",
       [](std::string& j, MemEnv&) { j = std::string("DupWard journal\x1a", 16) + j.substr(16); },
       "it was written by an earlier version of DupWard and does not say which file it was "
       "made for"},
      {"DUPWARD.DAT deleted, and made again by the next call",
       [](std::string&, MemEnv& board) {
         board.RemoveFile("DUPWARD.DAT");
         board.WriteFile("DUPWARD.DAT", kOld);
       },
       "DUPWARD.DAT is another file than the one it was made for (it was replaced, or deleted "
       "and made again)"},
      {"DUPWARD.DAT copied back from DUPWARD.BAK, a record deleted by hand",
       [&](std::string&, MemEnv& board) { rewrite(board, kOld.substr(kFrom)); },
       "DUPWARD.DAT's bytes before byte 30 are not the ones it was made for, so it was changed "
       "since"},
      {"DUPWARD.DAT emptied by hand", [&](std::string&, MemEnv& board) { rewrite(board, ""); },
       "DUPWARD.DAT is 0 bytes long, which no --forget it was made for leaves (between 45 and "
       "75), so it was changed since"},
      {"a record before the rewritten part edited by hand",
       [&](std::string&, MemEnv& board) { rewrite(board, "555-1112" + kOld.substr(8)); },
       "DUPWARD.DAT's bytes before byte 30 are not the ones it was made for, so it was changed "
       "since"},
      {"a rewritten record edited by hand",
       [&](std::string&, MemEnv& board) {
         std::string edited = kNew;
         edited[kFrom + 9] = 'X';
         rewrite(board, edited);
       },
       "DUPWARD.DAT's byte 39 is neither what it held before the --forget nor after it, so it "
       "was changed since"},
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
    EXPECT_EQ(settled->set_aside, "\\DUPWARD.JNX");
    EXPECT_EQ(interrupted.board.Files(),
              (std::map<std::string, std::string>{{"\\DUPWARD.DAT", database},
                                                  {"\\DUPWARD.JNX", interrupted.journal}}));
    EXPECT_FALSE(Settle(interrupted.board));
  }
}

// A node on another host may see the share as a volume of its own, with
// file numbers of its own: there the bytes alone tell, and the rewrite cut
// off on the first host is rolled back all the same.
TEST(Journal, AnotherHostsViewOfTheFileIsRolledBackByItsBytes) {
  class OtherHost final : public EnvWrapper {
   public:
    explicit OtherHost(MemEnv& board) : EnvWrapper(board) {}
    std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
      class Seen final : public FileWrapper {
       public:
        using FileWrapper::FileWrapper;
        FileIdentity Identity() override { return {"fuse", "987654321", 1}; }
      };
      return std::make_unique<Seen>(EnvWrapper::Open(name, mode));
    }
  };
  Interrupted interrupted;
  OtherHost other(interrupted.board);
  auto database = other.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  database->Lock();
  const std::optional<JournalSettled> settled = SettleJournal(other, *database);
  database->Close();
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->rolled_back) << settled->why;
  EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.DAT"), kOld);
}

// A file of several names has no one place for its journal.
TEST(Journal, CannotServeAFileOfSeveralHardLinks) {
  MemEnv board;
  board.WriteFile("DUPWARD.DAT", kOld);
  EXPECT_EQ(JournalCannotServe(*board.Open("DUPWARD.DAT", OpenMode::kRead)), "");
  board.MakeDirectory("NODE2");
  board.LinkFile("DUPWARD.DAT", "NODE2\\DUPWARD.DAT");
  EXPECT_NE(JournalCannotServe(*board.Open("DUPWARD.DAT", OpenMode::kRead)).find("has 2 names"),
            std::string::npos);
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
    EXPECT_EQ(std::string(bytes, database.file->Read(bytes, sizeof bytes)), kOld);
    EXPECT_EQ(reported.size(), interrupted_before ? 1u : 0u);
    EXPECT_EQ(env.opened_for_writing.size(), interrupted_before ? 1u : 0u);
  }
}

// One that cannot be settled keeps every run away from the half-rewritten
// file, and stays for the next.
TEST(Journal, OneThatCannotBeSettledFailsTheOpenAndStays) {
  Interrupted interrupted;
  // Even a kRead open needs write access here, as the journal's bytes must go back first.
  interrupted.board.SetReadOnly("DUPWARD.DAT", true);
  EXPECT_THROW(OpenLockedDatabase(interrupted.board, OpenMode::kRead), Failure);
  EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.JNL"), interrupted.journal);
  interrupted.board.SetReadOnly("DUPWARD.DAT", false);
  EXPECT_TRUE(Settle(interrupted.board)->rolled_back);
  EXPECT_EQ(interrupted.board.ReadFile("DUPWARD.DAT"), kOld);
}

}  // namespace
}  // namespace dupward
