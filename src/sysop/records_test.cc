#include "sysop/records.h"
#include "phonedb/record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "platform/failure.h"
#include "record_shapes.h"
#include "text_reference.h"

namespace dupward {
namespace {

using namespace std::string_literals;

const std::string kWithout1234 =
    "555-9876 RITA MONROE Calling From Boise, ID\r"
    "\r\n"
    "555-0000 A\nB Calling From Dayton, OH\r\n"
    "\x1a"
    "555-1234 HIDDEN\r\n"s;

struct Board {
  Board() { memory.WriteFile("DUPWARD.DAT", kDatabase); }
  MemEnv memory;
};

TEST(FindRecords, ListsEveryRecordTheDoorWouldMatch) {
  const struct {
    std::string number;
    std::string listed;  // the lines after the heading
    int status;
  } cases[] = {
      {"555-1234",
       "  line 1: \"555-1234 JOHN SMITH Calling From Springfield, IL\"\n"
       "  line 3: \"555-1234 NUL IN THE NUMBER Calling From X\"\n"
       "  line 4: \"555-4321 CALLS 555-1234X Calling From Mobile, AL\"\n"
       "  line 7: \"555-2222 last line, no end 555-1234\"\n"
       "4 records: a caller with this number is found as a duplicate\n",
       0},
      {"a\nb",
       "  line 6: \"555-0000 A<LF>B Calling From Dayton, OH\"\n"
       "1 record: a caller with this number is found as a duplicate\n",
       0},
      {"555-1234 hidden", "no record holds it: a caller with this number would be registered\n", 0},
  };
  for (const auto& c : cases) {
    Board board;
    EXPECT_EQ(FindRecords(board.memory, c.number), c.status) << c.number;
    const std::string& out = board.memory.stdout_bytes;
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.listed) << c.number;
    EXPECT_EQ(board.memory.ReadFile("DUPWARD.DAT"), kDatabase);
  }
}

TEST(FindRecords, AMissingDatabaseIsNotCreated) {
  MemEnv env;
  EXPECT_EQ(FindRecords(env, "555-1234"), 1);
  EXPECT_EQ(ForgetRecords(env, "555-1234"), 1);
  EXPECT_NE(env.stdout_bytes.find("does not exist"), std::string::npos);
  EXPECT_TRUE(env.Files().empty());
}

TEST(ForgetRecords, RemovesExactlyTheMatchesAndKeepsEveryOtherByte) {
  Board board;
  EXPECT_EQ(ForgetRecords(board.memory, "555-1234"), 0);
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.DAT"), kWithout1234);
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.BAK"), kDatabase);
  const std::string& out = board.memory.stdout_bytes;
  EXPECT_NE(out.find("  line 7: \"555-2222 last line, no end 555-1234\"\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("removed 4 records; DUPWARD.BAK holds DUPWARD.DAT as it was\n")) << out;

  // Nothing left to match: nothing is changed, not even DUPWARD.BAK, and
  // nothing needs fixing.
  board.memory.WriteFile("DUPWARD.BAK", "older copy");
  EXPECT_EQ(ForgetRecords(board.memory, "555-1234"), 0);
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.DAT"), kWithout1234);
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.BAK"), "older copy");
}

TEST(ForgetRecords, NeverJoinsTheLinesAroundARemovedRecord) {
  // "s" ends in a bare CR and "<LF>t" begins with a data LF: taken out
  // whole, the record between them would give that CR the LF as its line
  // end.  Its own last LF stays instead.
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", "s\r555-1234 GONE\r\n\nt\r\n555-1234 ALSO GONE\r\n\r\n");
  EXPECT_EQ(ForgetRecords(env, "555-1234"), 0);
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), "s\r\n\nt\r\n\r\n");
  const auto file = env.Open("DUPWARD.DAT", OpenMode::kRead);
  std::vector<std::string> lines;
  ForEachRecord(*file, [&](const Record& record) { lines.push_back(record.text); });
  EXPECT_EQ(lines, (std::vector<std::string>{"s", "\nt", ""}));
}

// Records with every kind of line end and the bytes the rules treat
// specially between them: what is left reads as the reference's lines
// without those that hold the number, and every byte the reader never sees
// stays.
TEST(ForgetRecords, LeavesTheReferencesOtherLinesOnGeneratedFiles) {
  std::mt19937 random(1993);
  const char* const pieces[] = {
      "555-1234 GONE", "555-9876 KEPT", "\r", "\n", "\r\n", "\0", "\x1a", "x"};
  int removed = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string before;
    for (size_t n = random() % 12; n > 0; --n) {
      const char* piece = pieces[random() % std::size(pieces)];
      before.append(piece, *piece == '\0' ? 1 : std::char_traits<char>::length(piece));
    }
    std::vector<reference::Line> kept;
    for (const reference::Line& line : reference::ReadLines(before)) {
      if (!reference::LineHolds(line.text, "555-1234")) kept.push_back(line);
    }
    MemEnv env;
    env.WriteFile("DUPWARD.DAT", before);
    const int status = ForgetRecords(env, "555-1234");
    const std::string after = *env.ReadFile("DUPWARD.DAT");
    // A bare CR may now end in the LF kept after it: the lines read the same.
    ASSERT_EQ(reference::WithoutEndings(reference::ReadLines(after)),
              reference::WithoutEndings(kept))
        << testing::PrintToString(before);
    const size_t hidden = before.find('\x1a');
    if (hidden != std::string::npos) {
      ASSERT_TRUE(after.ends_with(before.substr(hidden))) << testing::PrintToString(before);
    }
    removed += status == 0 && after != before;
  }
  EXPECT_GT(removed, 100);
}

TEST(ForgetRecords, RefusesAnEmptyNumberWhichMatchesEverything) {
  Board board;
  EXPECT_EQ(ForgetRecords(board.memory, ""), 1);
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.DAT"), kDatabase);
  EXPECT_FALSE(board.memory.Exists("DUPWARD.BAK"));
}

TEST(ForgetRecords, WaitsForNoOneButTheDoorsLock) {
  // A node holding the lock keeps --forget out; with mandatory locks, as
  // here, it cannot even read.
  Board board;
  const auto node = board.memory.Open("DUPWARD.DAT", OpenMode::kReadWrite);
  node->Lock();
  EXPECT_EQ(ForgetRecords(board.memory, "555-1234"), 1);
  node->Close();
  EXPECT_EQ(board.memory.ReadFile("DUPWARD.DAT"), kDatabase);
  EXPECT_NE(board.memory.stdout_bytes.find("nothing removed"), std::string::npos);
}

// DUPWARD.BAK is written as a file of its own: one that is a link to
// another file is replaced, and that file keeps its bytes.  One that is
// DUPWARD.DAT itself is refused before anything is written.
TEST(ForgetRecords, ReplacesALinkedBackupAndRefusesOneThatIsTheDatabase) {
  Board linked;
  linked.memory.WriteFile("OTHER.TXT", "another file");
  linked.memory.LinkFile("OTHER.TXT", "DUPWARD.BAK");
  EXPECT_EQ(ForgetRecords(linked.memory, "555-1234"), 0);
  EXPECT_EQ(linked.memory.ReadFile("OTHER.TXT"), "another file");
  EXPECT_EQ(linked.memory.ReadFile("DUPWARD.BAK"), kDatabase);
  EXPECT_FALSE(linked.memory.SameFile("DUPWARD.BAK", "OTHER.TXT"));
  EXPECT_EQ(linked.memory.ReadFile("DUPWARD.DAT"), kWithout1234);

  Board same;
  same.memory.LinkFile("DUPWARD.DAT", "DUPWARD.BAK");
  EXPECT_EQ(ForgetRecords(same.memory, "555-1234"), 1);
  EXPECT_EQ(same.memory.ReadFile("DUPWARD.DAT"), kDatabase);
  EXPECT_EQ(same.memory.Files().size(), 2u);
  EXPECT_TRUE(same.memory.stdout_bytes.ends_with(
      "DUPWARD.BAK is DUPWARD.DAT itself (one is a link to the other), so the copy of "
      "DUPWARD.DAT would take its place: nothing removed; remove DUPWARD.BAK, and --forget "
      "writes it as a file of its own\n"))
      << same.memory.stdout_bytes;
}

// The run log names the records removed, each with its line and text.
TEST(ForgetRecords, LogsTheRecordsItRemoved) {
  Board board;
  board.memory.environment["DUPWARD_LOG"] = "RUN.LOG";
  EXPECT_EQ(ForgetRecords(board.memory, "555-1234"), 0);
  EXPECT_EQ(board.memory.ReadFile("RUN.LOG"),
            "1994-03-07 21:05:09 --forget \"555-1234\": removed 4 records: line 1 \"555-1234 "
            "JOHN SMITH Calling From Springfield, IL\", line 3 \"555-1234 NUL IN THE NUMBER "
            "Calling From X\", line 4 \"555-4321 CALLS 555-1234X Calling From Mobile, AL\", line 7 "
            "\"555-2222 last line, no end 555-1234\"\r\n");
}

}  // namespace
}  // namespace dupward
