#include "io/append_intent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "doubles/mem_env.h"
#include "io/text_file.h"

namespace dupward {
namespace {

// A log that ended in a Ctrl-Z, which the entry went over, and the entry.
const std::string kBefore = "first line\r\n\x1a";
const std::string kEntry = "an entry long enough to be torn somewhere\r\n";
const std::string kAfter = "first line\r\n" + kEntry;

// A board whose LOG.TXT has just had kEntry appended, and its intent.
struct Appended {
  explicit Appended(std::string_view line = "an entry long enough to be torn somewhere",
                    std::string_view before = kBefore) {
    board.WriteFile("LOG.TXT", before);
    LineAppender log(board, "LOG.TXT");
    log.AddLine({line});
    log.Close();
    intent = *board.ReadFile("LOG.$TX");
  }
  // Whether the next appender would take an entry back, and what it leaves.
  std::string Settled() {
    auto file = board.Open("LOG.TXT", OpenMode::kReadWrite);
    file->Lock();
    IntentNote(board, *file).Settle();
    file->Close();
    return *board.ReadFile("LOG.TXT");
  }
  MemEnv board;
  std::string intent;
};

TEST(AppendIntent, IsNamedForItsFile) {
  EXPECT_EQ(IntentName("\\BBS\\DUPWARD.DAT"), "\\BBS\\DUPWARD.$DA");
  EXPECT_EQ(IntentName("C:\\BBS\\CALLERS.LOG"), "C:\\BBS\\CALLERS.$LO");
  EXPECT_EQ(IntentName("RUNLOG"), "RUNLOG.$");
  EXPECT_TRUE(IsIntentName("\\BBS\\JOKER.$DA"));
  EXPECT_FALSE(IsIntentName("\\BBS\\DUPWARD.$$$"));
  EXPECT_FALSE(IsIntentName("\\BBS\\DUPWARD.DAT"));
}

// What a cut leaves of the entry: taken back to the file before it, the
// Ctrl-Z it covered put back.  Anything else is left exactly as it is.
TEST(AppendIntent, TakesBackATornEntryAndLeavesEverythingElseAlone) {
  const size_t start = kBefore.size() - 1;
  const struct {
    const char* what;
    std::function<void(Appended&)> change;
    std::string left;
  } cases[] = {
      {"whole", [](Appended&) {}, kAfter},
      {"its end never written",
       [&](Appended& a) { a.board.WriteFile("LOG.TXT", kAfter.substr(0, start + 10)); }, kBefore},
      {"zeros where its start should be",
       [&](Appended& a) {
         std::string torn = kAfter;
         torn.replace(start, 20, 20, '\0');
         a.board.WriteFile("LOG.TXT", torn);
       },
       kBefore},
      {"only the old length, the Ctrl-Z written over",
       [&](Appended& a) { a.board.WriteFile("LOG.TXT", kAfter.substr(0, kBefore.size())); },
       kBefore},
      {"none of it written", [&](Appended& a) { a.board.WriteFile("LOG.TXT", kBefore); }, kBefore},
      {"edited since", [&](Appended& a) { a.board.WriteFile("LOG.TXT", "other\r\n"); },
       "other\r\n"},
      {"another entry after it",
       [&](Appended& a) { a.board.WriteFile("LOG.TXT", kAfter + "x\r\n"); }, kAfter + "x\r\n"},
      {"a byte of it changed by hand",
       [&](Appended& a) {
         std::string edited = kAfter.substr(0, start + 10);
         edited[start + 3] = 'X';
         a.board.WriteFile("LOG.TXT", edited);
       },
       kAfter.substr(0, start + 3) + "X" + kAfter.substr(start + 4, 6)},
      {"the file deleted and made again",
       [&](Appended& a) {
         a.board.RemoveFile("LOG.TXT");
         a.board.WriteFile("LOG.TXT", kAfter.substr(0, start + 10));
       },
       kAfter.substr(0, start + 10)},
      {"the intent torn",
       [&](Appended& a) {
         a.board.WriteFile("LOG.TXT", kAfter.substr(0, start + 10));
         a.board.WriteFile("LOG.$TX", a.intent.substr(0, a.intent.size() / 2));
       },
       kAfter.substr(0, start + 10)},
      {"the intent's checksum wrong",
       [&](Appended& a) {
         a.board.WriteFile("LOG.TXT", kAfter.substr(0, start + 10));
         std::string spoilt = a.intent;
         ++spoilt[30];
         a.board.WriteFile("LOG.$TX", spoilt);
       },
       kAfter.substr(0, start + 10)},
      {"a hostile length in the intent",
       [&](Appended& a) {
         a.board.WriteFile("LOG.TXT", kAfter.substr(0, start + 10));
         std::string hostile = a.intent;
         hostile[63] = '\x7f';
         a.board.WriteFile("LOG.$TX", hostile);
       },
       kAfter.substr(0, start + 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Appended appended;
    c.change(appended);
    EXPECT_EQ(appended.Settled(), c.left);
  }
}

// The intent is read in one go up to a size no entry of the door's own
// reaches; a longer one is read on to the end it names.
TEST(AppendIntent, TakesBackATornEntryLongerThanOneRead) {
  Appended appended(std::string(200'000, 'x'));
  ASSERT_GT(appended.intent.size(), 200'000u);
  appended.board.WriteFile("LOG.TXT", kBefore.substr(0, kBefore.size() - 1) + "xxxx");
  EXPECT_EQ(appended.Settled(), kBefore);
}

// Over a run of Ctrl-Z padding longer than the entry, the padding after it
// stays as it was, and the torn entry is taken back all the same.
TEST(AppendIntent, TakesBackATornEntryOverALongerPadding) {
  const std::string before = "first line\r\n" + std::string(300, '\x1a');
  Appended appended("an entry long enough to be torn somewhere", before);
  std::string torn = *appended.board.ReadFile("LOG.TXT");
  ASSERT_EQ(torn.size(), before.size());
  torn.replace(12, 20, 20, '\0');
  appended.board.WriteFile("LOG.TXT", torn);
  EXPECT_EQ(appended.Settled(), before);
}

}  // namespace
}  // namespace dupward
