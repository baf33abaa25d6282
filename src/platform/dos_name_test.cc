/*
 * Checks the pure text rules for DOS names: which ones are refused, how an accepted one splits,
 * and how two compare. Each test runs a table or a few literals and prints the name that failed.
 */
#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dupward {
namespace {

using namespace std::string_literals;

TEST(DosName, RefusesWhatDosCannotOpen) {
  // Held as std::string because of "A\0B"s: as a plain C string it would end at the null byte and
  // pass as the usable name "A".
  const std::string refused[] = {
      "",        "A*.DAT",   "A?.DAT",  "\"A\".DAT", "A+B.DAT", "A,B.DAT",  "A;B.DAT",
      "A<B.DAT", "A=B.DAT",  "A>B.DAT", "A[1].DAT",  "A|B.DAT", "A\tB.DAT", "A\x1F.DAT",
      "\x01",    "AB:C.DAT", "C:\\A:B", "1:\\A.DAT", ":A.DAT",  "A\0B"s,    "C:\\BBS\\A\rB"};
  for (const std::string& name : refused) {
    EXPECT_FALSE(IsUsableDosName(name)) << name;
    EXPECT_FALSE(ParseDosName(name)) << name;
  }
}

// Bytes above 0x7F count as ordinary characters, and a bare drive such as "z:" is usable too,
// though it names only a directory.
TEST(DosName, AcceptsOrdinaryNames) {
  for (const char* name : {"C:\\BBS\\JOKER.DAT", "c:joker.dat", "JOKER.DAT", "/tmp/a b.log",
                           "..\\x", "\xe9T\xc9.TXT", "DATA-1_2~.$$$", "z:"}) {
    EXPECT_TRUE(IsUsableDosName(name)) << name;
  }
}

struct ParseCase {
  const char* name;
  bool from_root;
  std::vector<std::string> components;
  bool names_directory;
};

TEST(DosName, SplitsIntoComponents) {
  const ParseCase cases[] = {
      {"C:\\BBS\\JOKER.DAT", true, {"BBS", "JOKER.DAT"}, false},
      {"C:JOKER.DAT", false, {"JOKER.DAT"}, false},
      {"\\COMMAND.COM", true, {"COMMAND.COM"}, false},
      {"BBS/NODE1\\TRIBBS.SYS", false, {"BBS", "NODE1", "TRIBBS.SYS"}, false},
      {"C:\\BBS\\\\X", true, {"BBS", "X"}, false},
      {"..\\UP.DAT", false, {"..", "UP.DAT"}, false},
      {"C:\\BBS\\", true, {"BBS"}, true},
      {"\\", true, {}, true},
      {"C:", false, {}, true},
  };
  for (const ParseCase& c : cases) {
    const auto path = ParseDosName(c.name);
    // ASSERT rather than EXPECT, since the lines below dereference the result.
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->from_root, c.from_root) << c.name;
    EXPECT_EQ(path->components, c.components) << c.name;
    EXPECT_EQ(path->names_directory, c.names_directory) << c.name;
  }
}

TEST(DosName, ComparesOnlyAsciiLettersWithoutCase) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("Dupward.Cfg", "DUPWARD.CFG"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xe9", "\xc9"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("A", "AA"));
  // "[" (0x5B) and "{" (0x7B) differ by 0x20, just as "A" and "a" do, so folding case by that bit
  // alone would wrongly match them.
  EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));
}

}  // namespace
}  // namespace dupward
