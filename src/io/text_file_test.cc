#include "io/text_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "lines_read.h"
#include "platform/failure.h"
#include "run_fixture.h"
#include "text_reference.h"

namespace dupward {
namespace {

using Lines = std::vector<std::string>;

// Asks AtEnd before each ReadLine, since ReadLine throws at the end; a file without lines
// therefore gives an empty list.
Lines ReadAll(Env& env, const std::string& name) {
  LineReader reader(env, name);
  Lines lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  reader.Close();
  return lines;
}

struct ReadCase {
  const char* what;
  std::string bytes;
  Lines lines;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the description for a
// parameter; without it the raw bytes of the struct would be printed.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }

class LineReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LineReaderTest, ReadsTheLinesTheDosRulesGive) {
  MemEnv env;
  env.WriteFile("TEXT.TXT", GetParam().bytes);
  EXPECT_EQ(ReadAll(env, "TEXT.TXT"), GetParam().lines) << GetParam().what;
  // The reference the generated files are checked against reads them so too.
  Lines reference;
  for (const reference::Line& line : reference::ReadLines(GetParam().bytes)) {
    reference.push_back(line.text);
  }
  EXPECT_EQ(reference, GetParam().lines) << GetParam().what;
}

using namespace std::string_literals;

// Rows with a NUL need the s suffix, because a plain literal converted to std::string would stop
// at the first NUL. The CR rows turn on the byte before: in "a\n\n\r\rb" both LFs are data, the
// first CR follows a data LF and is data too, and the second CR follows a data CR and so ends the
// line, giving "a\n\n\r" and "b".
INSTANTIATE_TEST_SUITE_P(
    Rules, LineReaderTest,
    ::testing::Values(
        ReadCase{"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
        ReadCase{"a bare CR ends a line", "one\rtwo\r", {"one", "two"}},
        ReadCase{"CR CR LF is a line and an empty line", "one\r\r\ntwo", {"one", "", "two"}},
        ReadCase{"a last line without line end is read whole", "one\r\ntwo", {"one", "two"}},
        ReadCase{"line feeds alone are data", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
        ReadCase{"a CR right after a data LF is data", "a\n\rb\rc", {"a\n\rb", "c"}},
        ReadCase{"only the CR right after data LFs is data", "a\n\n\r\rb", {"a\n\n\r", "b"}},
        ReadCase{"a LF after a data CR is data too", "a\n\r\nb\r\n", {"a\n\r\nb"}},
        ReadCase{"NUL bytes are dropped", "o\0ne\r\n\0t\0wo\0"s, {"one", "two"}},
        ReadCase{"a NUL between CR and LF does not split them", "one\r\0\ntwo"s, {"one", "two"}},
        ReadCase{"a NUL after a data LF keeps the next CR data", "a\n\0\rb\r"s, {"a\n\rb"}},
        ReadCase{"the first Ctrl-Z ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
        ReadCase{"a Ctrl-Z as last byte is not read", "one\r\n\x1A", {"one"}},
        ReadCase{"a Ctrl-Z right after a CR", "one\r\x1A\n", {"one"}},
        ReadCase{"trailing NULs are not a line", "one\r\n\0\0"s, {"one"}},
        ReadCase{"an empty file has no lines", "", {}},
        ReadCase{"a file of one CR has one empty line", "\r", {""}},
        ReadCase{"high bytes pass unchanged", "\xff\x80\xe9\r\n", {"\xff\x80\xe9"}}));

// Reads `bytes` and checks that the lines' byte ranges lie back to back from
// the start and that each range, read alone, gives its line again.
void ExpectOffsetsCutIntoLines(const std::string& bytes) {
  MemEnv env;
  env.WriteFile("TEXT.TXT", bytes);
  LineReader reader(env, "TEXT.TXT");
  uint64_t begin = 0;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    const uint64_t end = reader.Offset();
    ASSERT_LE(begin, end);
    // The slice becomes a file of its own, so that its line has to come out without help from the
    // bytes around it.
    MemEnv alone;
    alone.WriteFile("LINE.TXT", bytes.substr(begin, end - begin));
    EXPECT_EQ(ReadAll(alone, "LINE.TXT"), Lines{line}) << "bytes " << begin << " to " << end;
    // A range holds the line and at most two bytes of line end, apart from NULs, so a longer one
    // means a cut line. This suits inputs whose long lines pass the limit by far; a line one byte
    // over it and ended by a bare CR would still fit the sum.
    EXPECT_EQ(reader.LineWasCut(), bytes.substr(begin, end - begin).size() > kMaxLineLength + 2);
    // Starts from the previous end and not from Offset() after AtEnd, so that NULs skipped in
    // between belong to the range of the next line.
    begin = end;
  }
  // All that is left before a Ctrl-Z are NULs.
  const std::string rest = bytes.substr(begin);
  EXPECT_EQ(rest.substr(0, rest.find('\x1a')).find_first_not_of('\0'), std::string::npos);
}

TEST_P(LineReaderTest, OffsetsCutTheFileIntoItsLines) {
  ExpectOffsetsCutIntoLines(GetParam().bytes);
}

// The first line alone has more than 100,000 bytes and so spans several 64 KiB reads, which makes
// Offset() depend on the block start being carried along. Its "\n\r" lies in the skipped part and
// must not end it.
TEST(LineReader, OffsetsFollowLongLinesAcrossReadBlocks) {
  ExpectOffsetsCutIntoLines(std::string(kMaxLineLength, 'a') + std::string(100'000, 'b') +
                            "\n\rstill\r\nnext\r\n" + std::string(70'000, 'c') + "\r\n");
}

// "still" belongs to the skipped rest: the LF before it is data, which makes the CR after that LF
// data as well. If roles were not followed beyond the limit, "still" would turn up as a line
// between the two expected ones.
TEST(LineReader, KeepsTheFirst32767BytesOfALongerLineAndSkipsTheRest) {
  MemEnv env;
  const std::string head(kMaxLineLength, 'a');
  env.WriteFile("LONG.TXT", head + std::string(100'000, 'b') + "\n\rstill\r\nnext\r\n");
  EXPECT_EQ(ReadAll(env, "LONG.TXT"), (Lines{head, "next"}));
}

// A LF that no line-ending CR comes right before is data, and so is a CR
// right after it; the reader says so, also past the part of a line kept.
TEST(LineReader, TellsWhenALineHoldsALineFeedAsData) {
  MemEnv env;
  const std::string long_line(kMaxLineLength + 10, 'a');
  // The CR LF after "one\n" is data, as its CR follows a data LF, so the first line runs on to
  // "two". After "three" the first CR ends the line, and the CR LF behind it makes an empty line,
  // which shows that the flag is reset for each line.
  std::string bytes = "one\n\r\ntwo\r\n\nthree\r\r\n";
  bytes += long_line;
  // This LF comes after more than kMaxLineLength bytes, so the line returned does not contain it
  // although the flag must be set. The final "last\n" has no line end and stops with the text.
  bytes += "\nx\r\nlast\n";
  env.WriteFile("TEXT.TXT", bytes);
  const struct {
    std::string line;
    bool data_feed;
  } expected[] = {{"one\n\r\ntwo", true},
                  {"\nthree", true},
                  {"", false},
                  {long_line.substr(0, kMaxLineLength), true},
                  {"last\n", true}};
  LineReader reader(env, "TEXT.TXT");
  for (const auto& line : expected) {
    EXPECT_EQ(reader.ReadLine(), line.line);
    EXPECT_EQ(reader.LastLineHeldDataFeed(), line.data_feed) << testing::PrintToString(line.line);
  }
}

TEST(LineReader, ReadingPastTheEndFails) {
  MemEnv env;
  env.WriteFile("TWO.TXT", "one\r\n\x1Atwo\r\n");
  LineReader reader(env, "TWO.TXT");
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.ReadLine(), Failure);
  // Asked again after the throw, because a failed ReadLine must not move the reader past the
  // Ctrl-Z to "two".
  EXPECT_TRUE(reader.AtEnd());
}

TEST(LineReader, OpeningFailsForMissingFilesAndDirectories) {
  MemEnv env;
  env.MakeDirectory("SUB");
  for (const char* name : {"MISSING.TXT", "NODIR\\FILE.TXT", "SUB", ""}) {
    EXPECT_THROW(LineReader(env, name), Failure) << name;
  }
  // The reader opens with OpenMode::kRead, which must not create the file; the appender, in
  // contrast, does create a missing one.
  EXPECT_FALSE(env.Exists("MISSING.TXT"));
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// One append: the strings in `lines` form a single entry, and `after` is the whole file once the
// appender is closed. A missing `before` differs from an empty one in that the appender has to
// create the file.
struct AppendCase {
  const char* what;
  std::optional<std::string> before;  // nothing: the file is missing
  Lines lines;
  std::string after;
};

void PrintTo(const AppendCase& c, std::ostream* out) { *out << c.what; }

class LineAppenderTest : public ::testing::TestWithParam<AppendCase> {};

// What appending one entry of `lines` to `before` gives by the reference.
std::string AppendedByTheReference(const std::string& before, const Lines& lines) {
  // Without lines the real appender writes nothing either, not even the line end an unended last
  // line would need.
  if (lines.empty()) return before;
  const reference::Entry entry = reference::PlaceEntry(before);
  std::string after = before.substr(0, entry.position) + entry.line_end;
  for (const std::string& line : lines) after += line + "\r\n";
  after += entry.kept_last;
  // Old bytes the entry does not reach stay. For "one\r\n" and 1023 Ctrl-Zs, "two\r\n" brings the
  // text to 10 of 1028 bytes, so the last 1018 are kept.
  if (after.size() < before.size()) after += before.substr(after.size());
  return after;
}

TEST_P(LineAppenderTest, AppendsWhereTheDosRulesPlaceIt) {
  MemEnv env;
  if (GetParam().before) env.WriteFile("LOG.TXT", *GetParam().before);
  LineAppender appender(env, "LOG.TXT");
  for (const std::string& line : GetParam().lines) appender.AddLine({line});
  appender.Close();
  EXPECT_EQ(env.ReadFile("LOG.TXT"), GetParam().after) << GetParam().what;
  EXPECT_EQ(AppendedByTheReference(GetParam().before.value_or(""), GetParam().lines),
            GetParam().after)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LineAppenderTest,
    ::testing::Values(
        AppendCase{"a missing file is created", std::nullopt, {"one"}, "one\r\n"},
        AppendCase{"open and close creates an empty file", std::nullopt, {}, ""},
        AppendCase{
            "open and close leaves a file as it was", "x\r\n\x1Ay\x1A", {}, "x\r\n\x1Ay\x1A"},
        AppendCase{"lines follow the last line end", "one\r\n", {"two", ""}, "one\r\ntwo\r\n\r\n"},
        AppendCase{"a final Ctrl-Z is overwritten", "one\r\n\x1A", {"two"}, "one\r\ntwo\r\n"},
        // Bytes behind a Ctrl-Z are the BBS's: the entry goes at the first
        // Ctrl-Z, and they follow it, behind the Ctrl-Z still.
        AppendCase{"the first Ctrl-Z of the last 128 bytes is the start",
                   "a\x1A"
                   "bcdefgh\x1Aij",
                   {"XY"},
                   "a\r\nXY\r\n\x1A"
                   "bcdefgh\x1Aij"},
        // A reader stops at a Ctrl-Z further back, so the entry goes there,
        // and everything from it on follows the entry, unchanged.
        AppendCase{"a Ctrl-Z further back takes the entry, the rest after it",
                   "old\r\n\x1A" + std::string(128, 'x'),
                   {"y"},
                   "old\r\ny\r\n\x1A" + std::string(128, 'x')},
        AppendCase{"and after an unended line",
                   "old\x1A" + std::string(128, 'x'),
                   {"y"},
                   "old\r\ny\r\n\x1A" + std::string(128, 'x')},
        AppendCase{"a Ctrl-Z exactly 128 bytes from the end is used",
                   "z\x1A" + std::string(127, 'x'),
                   {"y"},
                   "z\r\ny\r\n\x1A" + std::string(127, 'x')},
        // XMODEM-1K and YMODEM pad the last block of a transfer with Ctrl-Z.
        AppendCase{"a padding run is overwritten from its first byte",
                   "one\r\n" + std::string(1023, '\x1A'),
                   {"two"},
                   "one\r\ntwo\r\n" + std::string(1018, '\x1A')},
        AppendCase{"bytes after a padding run stay, after the entry",
                   "one\r\n" + std::string(200, '\x1A') + "ab",
                   {"two"},
                   "one\r\ntwo\r\n" + std::string(200, '\x1A') + "ab"},
        AppendCase{"a file of end marks only",
                   std::string(300, '\x1A'),
                   {"two"},
                   "two\r\n" + std::string(295, '\x1A')},
        // Notepad and many editors leave the last line without a line end.
        AppendCase{"a last line without line end is ended first", "one", {"two"}, "one\r\ntwo\r\n"},
        AppendCase{"and so is one before a padding run",
                   "one" + std::string(1023, '\x1A'),
                   {"two"},
                   "one\r\ntwo\r\n" + std::string(1016, '\x1A')},
        AppendCase{"a bare CR ends the last line", "one\r", {"two"}, "one\rtwo\r\n"},
        AppendCase{
            "NULs after the line end do not count", "one\r\n\0\0"s, {"two"}, "one\r\n\0\0two\r\n"s},
        AppendCase{"NULs inside an unended line do not end it",
                   "one\r\nx\0"s,
                   {"two"},
                   "one\r\nx\0\r\ntwo\r\n"s},
        AppendCase{"a CR LF after a data CR ends the line", "a\n\r", {"two"}, "a\n\r\r\ntwo\r\n"},
        // After a data LF a first CR would be data too.
        AppendCase{"a line ending in a data LF takes CR CR LF",
                   "one\ntwo\n",
                   {"three"},
                   "one\ntwo\n\r\r\nthree\r\n"},
        AppendCase{"a long run of line ends is judged from its start",
                   "x" + Repeat("\r\n", 5000) + "\n",
                   {"y"},
                   "x" + Repeat("\r\n", 5000) + "\n\r\r\ny\r\n"},
        // ANSI editors end a screen with a Ctrl-Z and a SAUCE record.
        AppendCase{"a SAUCE record stays last",
                   "one\r\n" + SauceEnd(0),
                   {"two", "three"},
                   "one\r\ntwo\r\nthree\r\n" + SauceEnd(0)},
        AppendCase{"and so does one with a comment block",
                   "one" + SauceEnd(4),
                   {"two"},
                   "one\r\ntwo\r\n" + SauceEnd(4)},
        AppendCase{"open and close leaves a SAUCE record as it was",
                   "one\r\n" + SauceEnd(1),
                   {},
                   "one\r\n" + SauceEnd(1)}));

// Every entry through one appender goes before the record, in order.
TEST(LineAppender, EachEntryGoesBeforeASauceRecord) {
  MemEnv env;
  env.WriteFile("SCREEN.BBS", "old\r\n" + SauceEnd(2));
  LineAppender appender(env, "SCREEN.BBS");
  appender.AddLine({"first"});
  // Writes "first" and the record behind it, and leaves the place between the two. The next entry
  // then overwrites that record and writes it again 8 bytes further on, the length of
  // "second\r\n".
  appender.Commit();
  appender.AddLine({"second"});
  appender.Close();
  EXPECT_EQ(env.ReadFile("SCREEN.BBS"), "old\r\nfirst\r\nsecond\r\n" + SauceEnd(2));
}

// After a Ctrl-Z that ends the text early, each entry goes before all that
// follows it, as before a SAUCE record; when that is more than the appender
// writes again, no entry is written and the failure names the Ctrl-Z.
TEST(LineAppender, NoEntryGoesBehindTheEndOfTheText) {
  MemEnv env;
  const std::string hidden = "\x1a" + std::string(200, 'x') + "\x1a" + SauceEnd(0);
  env.WriteFile("SCREEN.BBS", "old\r\n" + hidden);
  LineAppender appender(env, "SCREEN.BBS");
  appender.AddLine({"first"});
  appender.Commit();
  appender.AddLine({"second"});
  appender.Close();
  EXPECT_EQ(env.ReadFile("SCREEN.BBS"), "old\r\nfirst\r\nsecond\r\n" + hidden);

  const std::string too_much = "old\r\n\x1a" + std::string(kMostWrittenAgain, 'x');
  env.WriteFile("LOG.TXT", too_much);
  LineAppender refused(env, "LOG.TXT");
  refused.AddLine({"entry"});
  try {
    refused.Close();
    ADD_FAILURE() << "appended behind the Ctrl-Z";
  } catch (const Failure& failure) {
    EXPECT_TRUE(std::string(failure.what()).starts_with("a Ctrl-Z at byte 5 ends the text"))
        << failure.what();
  }
  EXPECT_EQ(env.ReadFile("LOG.TXT"), too_much);
  // Opening and closing alone still leaves it as it was.
  LineAppender(env, "LOG.TXT").Close();
  EXPECT_EQ(env.ReadFile("LOG.TXT"), too_much);
}

// Files drawn from an alphabet in which every byte the rules treat
// specially is common, read in reads of random lengths and appended to, by
// the program and by the reference.
TEST(TextFile, ReadsAndAppendsAsTheReferenceOnGeneratedFiles) {
  std::mt19937 random(1994);
  const std::string alphabet = std::string("\r\n\0ab", 5);
  for (uint32_t round = 1; round <= 4000; ++round) {
    std::string bytes;
    const size_t size = random() % (round % 50 == 0 ? 70'000 : 200);
    while (bytes.size() < size) {
      if (random() % 400 == 0) {
        bytes += '\x1a';
      } else if (random() % 2000 == 0) {
        bytes += std::string(kMaxLineLength - 2 + random() % 5, 'x');
      } else {
        bytes += alphabet[random() % alphabet.size()];
      }
    }
    // Now and then the end of a screen an ANSI editor saved.
    if (round % 16 == 0) bytes += SauceEnd(random() % 3);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(bytes.size()) + " bytes");
    MemEnv env;
    env.read_pattern = {.longest_read = 1 + random() % 70, .seed = round};
    env.WriteFile("F.TXT", bytes);
    LineReader reader(env, "F.TXT");
    std::vector<reference::Line> lines;
    while (!reader.AtEnd()) lines.push_back(ReadLineAsReference(reader));
    ASSERT_EQ(lines, reference::ReadLines(bytes));

    LineAppender appender(env, "F.TXT");
    appender.AddLine({"ENTRY"});
    if (reference::PlaceEntry(bytes).refused) {
      EXPECT_THROW(appender.Close(), Failure);
      ASSERT_EQ(env.ReadFile("F.TXT"), bytes);
      continue;
    }
    appender.Close();
    ASSERT_EQ(env.ReadFile("F.TXT"), AppendedByTheReference(bytes, {"ENTRY"}));
  }
}

TEST(LineAppender, WritesPiecesBackToBack) {
  MemEnv env;
  LineAppender appender(env, "DATA.TXT");
  // The empty piece adds nothing, and the CR LF comes once, after the last piece.
  appender.AddLine({"555-1234", " ", "JOHN", "", " Calling From ", "HERE"});
  appender.Close();
  EXPECT_EQ(env.ReadFile("DATA.TXT"), "555-1234 JOHN Calling From HERE\r\n");
}

TEST(LineAppender, AnEntryReachesTheFileInOneWriteWithTerminationHeld) {
  MemEnv memory;
  memory.WriteFile("LOG.TXT", "old");
  FaultInjectionEnv env(memory);
  LineAppender appender(env, "LOG.TXT");
  for (int i = 0; i < 16; ++i) appender.AddLine({"line ", std::to_string(i)});
  // All sixteen lines are still in memory here; even the line end that "old" lacks waits for the
  // write.
  EXPECT_EQ(memory.ReadFile("LOG.TXT"), "old");
  EXPECT_EQ(memory.termination_holds, 0);
  appender.Close();
  // Find gives the number of an operation counted from 1, or 0 when there is none, hence the - 1
  // when indexing the log below. The assertion stops the test before a 0 could be used that way.
  ASSERT_NE(env.Find(Operation::kWrite, "LOG.TXT"), 0);
  EXPECT_EQ(env.Find(Operation::kWrite, "LOG.TXT", 2), 0);
  // Held from the write until the file is closed, and no longer.
  EXPECT_TRUE(env.operation_log[env.Find(Operation::kWrite, "LOG.TXT") - 1].held);
  EXPECT_TRUE(env.operation_log[env.Find(Operation::kClose, "LOG.TXT") - 1].held);
  EXPECT_FALSE(env.operation_log[env.Find(Operation::kLock, "LOG.TXT") - 1].held);
  EXPECT_EQ(memory.termination_holds, 0);
  EXPECT_EQ(memory.most_termination_holds, 1);
  EXPECT_TRUE(memory.ReadFile("LOG.TXT")->starts_with("old\r\nline 0\r\nline 1\r\n"));
}

// The first entry goes in, the second fails: however much of the failing
// write reached the disk, the file is as it was before that entry, an
// overwritten end mark or padding included, and the file is closed.
TEST(LineAppender, AFailedEntryIsTakenBackWhole) {
  const std::string padded = "old\r\n" + std::string(1023, '\x1A');
  for (const std::string& before :
       {std::string(), std::string("old\r\n"), std::string("old"), std::string("old\r\n\x1Atail"),
        padded, "old\r\n" + SauceEnd(0), "old" + SauceEnd(3)}) {
    for (size_t lands : {size_t{0}, size_t{3}, size_t{40}}) {
      for (long failing : {1L, 2L}) {
        SCOPED_TRACE("before: " + std::to_string(before.size()) + " bytes, " +
                     std::to_string(lands) + " bytes land, write " + std::to_string(failing) +
                     " fails");
        MemEnv expected_board;
        expected_board.WriteFile("LOG.TXT", before);
        if (failing == 2) {
          LineAppender first(expected_board, "LOG.TXT");
          first.AddLine({"first"});
          first.AddLine({"entry"});
          first.Close();
        }
        const std::string expected = *expected_board.ReadFile("LOG.TXT");

        MemEnv memory;
        memory.WriteFile("LOG.TXT", before);
        FaultInjectionEnv env(memory);
        env.counted = {Operation::kWrite};
        // Each entry's intent is written before it.
        env.fail_at = {2 * failing};
        env.failed_write_lands = lands;
        LineAppender appender(env, "LOG.TXT");
        appender.AddLine({"first"});
        appender.AddLine({"entry"});
        if (failing == 2) appender.Commit();
        appender.AddLine({"second entry, long enough to reach past the old end mark"});
        appender.AddLine({"and its second line"});
        EXPECT_THROW(appender.Commit(), Failure);
        EXPECT_EQ(memory.ReadFile("LOG.TXT"), expected);
        EXPECT_NO_THROW(memory.Open("LOG.TXT", OpenMode::kReadWrite)->Lock());
      }
    }
  }
}

TEST(LineAppender, RefusesDirectoriesAndMissingDirectories) {
  MemEnv env;
  env.MakeDirectory("SUB");
  for (const char* name : {"SUB", "NODIR\\LOG.TXT", "SUB\\", "BAD+NAME.TXT"}) {
    EXPECT_THROW(LineAppender(env, name), Failure) << name;
  }
  // A failed open must not leave the missing folder behind.
  EXPECT_FALSE(env.Exists("NODIR"));
}

TEST(LineAppender, LocksTheFileItOpensUntilClosed) {
  MemEnv env;
  LineAppender appender(env, "LOG.TXT");
  // Opening a second handle is allowed while the file is locked; it is Lock on that handle that
  // throws instead of waiting.
  const auto other = env.Open("LOG.TXT", OpenMode::kReadWrite);
  EXPECT_THROW(other->Lock(), Failure);
  appender.AddLine({"one"});
  appender.Close();
  // The appender object is still alive, so it is Close and not the destructor that must have
  // released the lock.
  EXPECT_NO_THROW(other->Lock());
}

TEST(TextFile, ReaderAndAppenderShareOneLockedHandle) {
  MemEnv env;
  env.WriteFile("DATA.TXT", "one\r\ntwo\x1A");
  const auto file = env.Open("DATA.TXT", OpenMode::kReadWrite);
  file->Lock();
  LineReader reader(*file);
  EXPECT_EQ(reader.ReadLine(), "one");
  IntentNote intent(env, *file);
  intent.Settle();
  LineAppender appender(env, *file, intent);
  appender.AddLine({"three"});
  appender.Commit();
  EXPECT_EQ(LineReader(*file).ReadLine(), "one");
  file->Close();
  EXPECT_EQ(env.ReadFile("DATA.TXT"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(env.MostHandlesOnOneFile(), 1u);
}

}  // namespace
}  // namespace dupward
