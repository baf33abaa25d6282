#include "phonedb/phone_database.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "phonedb/phone_match.h"
#include "phonedb/phone_scan.h"
#include "run_fixture.h"

namespace dupward {
namespace {

using namespace std::string_literals;

struct SearchCase {
  const char* what;
  std::string number;
  std::string database;
  bool found;
};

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
    EXPECT_LE(reads, search_reads + 2);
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

}  // namespace
}  // namespace dupward
