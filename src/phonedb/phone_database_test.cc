#include "phonedb/phone_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "platform/env_wrapper.h"
#include "run_fixture.h"

namespace dupward {
namespace {

using namespace std::string_literals;

struct SearchCase {
  const char* what;
  std::string number;
  // A std::string, so that a NUL counts as a byte; a row with one needs the s suffix, or its text
  // would stop there.
  std::string database;
  bool found;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SearchCase's namespace.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.what; }

class PhoneDatabaseTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(PhoneDatabaseTest, FindsTheNumberAsAnUpperCaseSubstring) {
  MemEnv env;
  Caller caller;
  caller.telephone = GetParam().number;
  env.WriteFile("DUPWARD.DAT", GetParam().database);
  DropFile drop;
  drop.lines[1] = caller.name;
  drop.lines[7] = caller.telephone;
  drop.lines[8] = caller.location;
  const CallerCheck result = FindOrRegisterCaller(env, drop);
  EXPECT_EQ(result == CallerCheck::kFound, GetParam().found) << GetParam().what;
  if (GetParam().found) {
    EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), GetParam().database);
  } else if (GetParam().database.find('\x1A') == std::string::npos) {
    EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), GetParam().database + GetParam().number +
                                               " JOHN SMITH Calling From Springfield, IL\r\n");
  }
  // One handle, under its lock, for the search and the registration.
  EXPECT_EQ(env.MostHandlesOnOneFile(), 1u);
  EXPECT_EQ(env.stdout_bytes, "");
}

// Two literals are split so that an escape cannot swallow the digits after it: "\01234" would be
// octal 012, a LF, and then "34". In the last row the number ends at byte 40,008, past what a line
// keeps.
INSTANTIATE_TEST_SUITE_P(
    Rules, PhoneDatabaseTest,
    ::testing::Values(
        SearchCase{"an exact record", "555-1234", "555-1234 A Calling From B\r\n", true},
        SearchCase{"a longer stored number", "555-1234", "555-12345 A Calling From B\r\n", true},
        SearchCase{"inside a location", "555-1234", "1 A Calling From Box 555-1234\r\n", true},
        SearchCase{"letters in either case", "555-CALL", "555-call A Calling From B\r\n", true},
        SearchCase{"other punctuation", "(555) 1234", "555-1234 A Calling From B\r\n", false},
        SearchCase{"only a..z fold", "\xe9", "\xc9\r\n", false},
        SearchCase{"the last line without line end", "555-1234", "x\r\n555-1234 A", true},
        SearchCase{"behind a Ctrl-Z", "555-1234",
                   "x\r\n\x1A"
                   "555-1234 A\r\n",
                   false},
        SearchCase{"across a bare LF, one line", "555-1234", "x\n555-1234\n", true},
        SearchCase{"split by a CR", "555-1234", "555-\r1234\r\n", false},
        SearchCase{"NULs vanish", "555-1234",
                   "555-\0"
                   "1234\r\n"s,
                   true},
        SearchCase{"longer than every line", "555-1234", "555-123\r\n55-1234\r\n", false},
        SearchCase{"empty number, a non-empty line", "", "\r\n\r\nx\r\n", true},
        SearchCase{"empty number, only empty lines", "", "\r\n\r\n", false},
        SearchCase{"empty number, empty file", "", "", false},
        SearchCase{"beyond the kept part of a long line", "555-1234",
                   std::string(40000, 'x') + "555-1234\r\n", false}));

TEST(PhoneDatabase, RegistersAMissingDatabaseAsItsFirstRecord) {
  MemEnv env;
  DropFile drop;
  drop.lines[1] = "JOHN SMITH";
  drop.lines[7] = "";
  drop.lines[8] = "Springfield, IL";
  EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kRegistered);
  // The empty number leaves the record starting with its space. That line is not empty, so another
  // search for an empty number would now match it.
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), " JOHN SMITH Calling From Springfield, IL\r\n");
}

TEST(PhoneDatabase, EndsALastLineWithoutLineEndBeforeTheRecord) {
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", "555-0000 OLD Calling From There\x1A");
  DropFile drop;
  drop.lines[1] = "NEW";
  drop.lines[7] = "555-9999";
  drop.lines[8] = "Here";
  EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kRegistered);
  // The record starts where the Ctrl-Z stood, after a line end for the old line; behind a Ctrl-Z
  // no search would reach it.
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"),
            "555-0000 OLD Calling From There\r\n555-9999 NEW Calling From Here\r\n");
}

// The search has been through the whole text before a registration, so the
// record's place and line end cost no second reading, however long the run
// of line ends or NULs the file ends in (DUPWARD.DAT is locked meanwhile).
TEST(PhoneDatabase, RegisteringReadsTheDatabaseOnce) {
  std::string tail;
  for (int i = 0; i < 500'000; ++i) tail += "\r\n";
  for (const std::string& before :
       {"555-0000 OLD\n" + tail, "555-0000 OLD" + tail, std::string(3'000'000, '\0'),
        tail + std::string(1'000, '\0')}) {
    MemEnv memory;
    memory.WriteFile("DUPWARD.DAT", before);
    long search_reads = 0;
    {
      // Opened for reading only and closed with this scope, so the measured run below starts with
      // an unchanged file and a log of its own.
      FaultInjectionEnv env(memory);
      const auto file = env.Open("DUPWARD.DAT", OpenMode::kRead);
      EXPECT_FALSE(SearchForNumber(*file, "555-9999").found);
      for (const OperationRecord& operation : env.operation_log) {
        search_reads += operation.operation == Operation::kRead;
      }
    }
    FaultInjectionEnv env(memory);
    DropFile drop;
    drop.lines[1] = "NEW";
    drop.lines[7] = "555-9999";
    drop.lines[8] = "Here";
    EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kRegistered);
    long reads = 0;
    for (const OperationRecord& operation : env.operation_log) {
      reads += operation.operation == Operation::kRead;
    }
    // The allowance is fixed, whatever the tail's length. Read in blocks of 131,072 bytes,
    // 3,000,000 NULs take at least 23 reads, so a second such pass would exceed it.
    EXPECT_LE(reads, search_reads + 2);
    // After a bare LF the alternating CRs and LFs go on as data, so the last line is still open.
    // Of the added bytes it is the second CR, coming right after a CR, that ends it.
    const std::string line_end = before.starts_with("555-0000 OLD\n") ? "\r\r\n" : "";
    EXPECT_EQ(memory.ReadFile("DUPWARD.DAT"),
              before + line_end + "555-9999 NEW Calling From Here\r\n");
  }
}

// On a network mount every open of a name is a round trip to the server: a
// registration opens the note of its entry once, to read it when the lock
// is taken and to write it before the entry (twice only the first time,
// when it is found missing and then made).
TEST(PhoneDatabase, RegisteringOpensTheEntrysNoteOnce) {
  MemEnv memory;
  memory.WriteFile("DUPWARD.DAT", "555-0000 OLD Calling From There\r\n");
  const long expected_opens[] = {2, 1, 1};
  for (size_t call = 0; call < std::size(expected_opens); ++call) {
    FaultInjectionEnv env(memory);
    DropFile drop;
    drop.lines[1] = "NEW";
    drop.lines[7] = "555-900" + std::to_string(call);
    drop.lines[8] = "Here";
    EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kRegistered);
    long note_opens = 0;
    for (const OperationRecord& operation : env.operation_log) {
      note_opens += operation.operation == Operation::kOpen && operation.file.ends_with(".$DA");
    }
    EXPECT_EQ(note_opens, expected_opens[call]) << "call " << call + 1;
  }
}

// A Ctrl-Z far into a large file ends the search there, and the new record
// goes at it, the records behind it after the new one: where the search of
// the next call sees it.
TEST(PhoneDatabase, RegistersAtTheCtrlZThatEndsTheText) {
  std::string seen;
  for (int i = 0; i < 100'000; ++i) seen += "555-" + std::to_string(100000 + i) + " A B\r\n";
  const std::string hidden =
      "\x1a"
      "555-0000 HIDDEN Calling From Behind\r\n";
  MemEnv env;
  env.WriteFile("DUPWARD.DAT", seen + hidden);
  DropFile drop;
  drop.lines[1] = "NEW";
  drop.lines[7] = "555-9999";
  drop.lines[8] = "Here";
  EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kRegistered);
  const std::string after = env.ReadFile("DUPWARD.DAT").value_or("");
  // (Compared whole, without gtest's line diff of two long texts.)
  EXPECT_TRUE(after == seen + "555-9999 NEW Calling From Here\r\n" + hidden)
      << after.size() << " bytes, ending " << after.substr(after.size() - 120);
  EXPECT_EQ(FindOrRegisterCaller(env, drop), CallerCheck::kFound);
}

TEST(PhoneMatch, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(UpperCaseAscii("abz-AZ{}`@\xe9"), "ABZ-AZ{}`@\xe9");
  EXPECT_FALSE(LineHoldsNumber("", ""));
  EXPECT_TRUE(LineHoldsNumber(" ", ""));
}

// A node searches DUPWARD.DAT before it takes the lock, and under the lock
// reads only what was appended since, where the history of the entries'
// notes shows that appends alone changed it.  Whatever other nodes, old
// copies of the program or the sysop did in between, the answer and the
// file are those of a run that searched under the lock after them; where
// only entries were appended, the lock is held for them alone.
TEST(PhoneDatabase, ASearchBeforeTheLockGivesTheAnswerOfOneUnderIt) {
  // Its lock is taken only once `meanwhile` has done its part, and every
  // byte read after that is counted.
  class LateLock final : public EnvWrapper {
   public:
    LateLock(MemEnv& board, std::function<void()> meanwhile)
        : EnvWrapper(board), meanwhile_(std::move(meanwhile)) {}
    std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
      class Counted final : public FileWrapper {
       public:
        Counted(std::unique_ptr<File> file, LateLock& env)
            : FileWrapper(std::move(file)), env_(env) {}
        size_t Read(char* buffer, size_t n) override {
          const size_t got = FileWrapper::Read(buffer, n);
          if (locked_) env_.read_under_lock += got;
          return got;
        }
        // Read, never mapped, so that every byte is counted.
        std::unique_ptr<MappedWindow> MapWindow(uint64_t, size_t, size_t) override {
          return nullptr;
        }
        void Lock() override {
          if (env_.meanwhile_) std::exchange(env_.meanwhile_, nullptr)();
          FileWrapper::Lock();
          locked_ = true;
        }

       private:
        LateLock& env_;
        bool locked_ = false;
      };
      return std::make_unique<Counted>(EnvWrapper::Open(name, mode), *this);
    }
    size_t read_under_lock = 0;

   private:
    std::function<void()> meanwhile_;
  };
  const auto drop = [](const std::string& number, const std::string& name) {
    DropFile d;
    d.lines[1] = name;
    d.lines[7] = number;
    d.lines[8] = "Here";
    return d;
  };
  std::string records;
  for (int i = 0; i < 20'000; ++i) records += "555-" + std::to_string(100000 + i) + " A B\r\n";
  const std::string kNumber = "555-999999";
  const struct {
    const char* what;
    std::function<void(MemEnv&)> meanwhile;
    bool only_appends;
  } cases[] = {
      {"nothing", [](MemEnv&) {}, true},
      {"two other nodes register",
       [&](MemEnv& b) {
         FindOrRegisterCaller(b, drop("555-777777", "OTHER"));
         FindOrRegisterCaller(b, drop("555-888888", "THIRD"));
       },
       true},
      {"another node registers this number",
       [&](MemEnv& b) { FindOrRegisterCaller(b, drop(kNumber, "FIRST")); }, false},
      {"the sysop puts it in a record, the size kept",
       [&](MemEnv& b) {
         std::string edited = *b.ReadFile("DUPWARD.DAT");
         edited.replace(0, kNumber.size(), kNumber);
         b.WriteFile("DUPWARD.DAT", edited);
       },
       false},
      {"the sysop puts it in a record between two other nodes' entries",
       [&](MemEnv& b) {
         FindOrRegisterCaller(b, drop("555-777777", "OTHER"));
         std::string edited = *b.ReadFile("DUPWARD.DAT");
         edited.replace(0, kNumber.size(), kNumber);
         b.WriteFile("DUPWARD.DAT", edited);
         FindOrRegisterCaller(b, drop("555-888888", "THIRD"));
       },
       false},
      {"an older copy appends it without a note",
       [&](MemEnv& b) {
         auto file = b.Open("DUPWARD.DAT", OpenMode::kReadWrite);
         file->Seek(file->Size());
         const std::string line = kNumber + " OLD Calling From Old\r\n";
         file->Write(line.data(), line.size());
         file->Close();
       },
       false},
      {"a record is forgotten and another registered",
       [&](MemEnv& b) {
         std::string shorter = *b.ReadFile("DUPWARD.DAT");
         shorter.erase(0, shorter.find('\n') + 1);
         b.WriteFile("DUPWARD.DAT", shorter);
         FindOrRegisterCaller(b, drop("555-777777", "OTHER"));
       },
       false},
      {"another node's entry torn by a cut",
       [&](MemEnv& b) {
         FindOrRegisterCaller(b, drop("555-777777", "OTHER"));
         std::string torn = *b.ReadFile("DUPWARD.DAT");
         torn.resize(torn.size() - 5);
         b.WriteFile("DUPWARD.DAT", torn);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What a run that searches only under the lock, after the others, does.
    MemEnv expected_board;
    expected_board.WriteFile("DUPWARD.DAT", records);
    FindOrRegisterCaller(expected_board, drop("555-000001", "EARLIER"));
    c.meanwhile(expected_board);
    const CallerCheck expected = FindOrRegisterCaller(expected_board, drop(kNumber, "NEW"));

    MemEnv board;
    board.WriteFile("DUPWARD.DAT", records);
    FindOrRegisterCaller(board, drop("555-000001", "EARLIER"));
    LateLock env(board, [&] { c.meanwhile(board); });
    EXPECT_EQ(FindOrRegisterCaller(env, drop(kNumber, "NEW")), expected);
    EXPECT_EQ(board.ReadFile("DUPWARD.DAT"), expected_board.ReadFile("DUPWARD.DAT"));
    if (c.only_appends) {
      EXPECT_LT(env.read_under_lock, 64u * 1024) << "the whole file searched under the lock";
    }
  }
}

}  // namespace
}  // namespace dupward
