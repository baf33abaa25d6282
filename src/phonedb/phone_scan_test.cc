#include "phonedb/phone_scan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "io/dos_text.h"
#include "phonedb/found_line.h"
#include "phonedb/scan_kernels.h"
#include "platform/ascii.h"
#include "scan_answers.h"
#include "text_reference.h"

namespace dupward {
namespace {

using namespace std::string_literals;

constexpr char kFileName[] = "DUPWARD.DAT";

// The reference's answer: the index of the first line that holds the
// number, or nothing.
std::optional<uint64_t> ReferenceAnswer(MemEnv& env, const std::string& upper_number) {
  const std::optional<size_t> line =
      reference::FirstLineHolding(*env.ReadFile(kFileName), upper_number);
  if (!line) return std::nullopt;
  return *line;
}

// The scan's answer, through handles that read and map as the env's
// ReadPattern says.  Every set of search loops the processor runs must give
// the same answer as the widest; where the number is found, ReadFoundLine
// gives the text of that line as the reference reads it; where it is not,
// the search must tell how the text ends as the reference does.
std::optional<uint64_t> CheckedScanAnswer(MemEnv& env, const std::string& upper_number) {
  const std::optional<uint64_t> answer =
      ScanAnswer(*env.Open(kFileName, OpenMode::kRead), upper_number);
  for (const scan::Kernels* kernels : scan::EveryKernels()) {
    EXPECT_EQ(ScanAnswer(*env.Open(kFileName, OpenMode::kRead), upper_number, *kernels), answer);
  }
  const auto file = env.Open(kFileName, OpenMode::kRead);
  const NumberSearch search = SearchForNumber(*file, upper_number);
  EXPECT_EQ(search.found, answer.has_value());
  if (answer) {
    EXPECT_EQ(ReadFoundLine(*file, search).text,
              reference::ReadLines(*env.ReadFile(kFileName))[*answer].text);
  }
  if (search.ending) {
    EXPECT_EQ(LineEndBefore(*search.ending), reference::LineEndAfterText(*env.ReadFile(kFileName)));
  }
  // Where it is not found, the search has met the first Ctrl-Z if there is
  // one, and tells where it stands, with every set of loops.
  if (!answer) {
    const size_t mark = env.ReadFile(kFileName)->find('\x1a');
    for (const scan::Kernels* kernels : scan::EveryKernels()) {
      const NumberSearch through =
          scan::SearchForNumberWith(*kernels, *env.Open(kFileName, OpenMode::kRead), upper_number);
      EXPECT_EQ(through.met_ctrl_z, mark != std::string::npos);
      if (through.met_ctrl_z) {
        EXPECT_EQ(through.ctrl_z_at, std::optional<uint64_t>(mark));
      }
    }
  }
  return answer;
}

// Reads of random short lengths, so that the scan meets a block boundary at
// every kind of place.
ReadPattern ChoppyReads(uint32_t seed) {
  return ReadPattern{
      .longest_read = 40, .seed = seed, .rare_longest_read = 4096, .mappable = false};
}

// Writes `file` and checks that the scan gives the reference's answer both
// read whole and read in short reads; returns that answer.
std::optional<uint64_t> ExpectTheReferenceAnswer(MemEnv& env, const std::string& file,
                                                 const std::string& number, uint32_t seed) {
  env.WriteFile(kFileName, file);
  const std::optional<uint64_t> expected = ReferenceAnswer(env, number);
  env.read_pattern = ReadPattern();
  EXPECT_EQ(CheckedScanAnswer(env, number), expected) << "seed " << seed;
  env.read_pattern = ChoppyReads(seed);
  EXPECT_EQ(CheckedScanAnswer(env, number), expected) << "seed " << seed << ", short reads";
  return expected;
}

// Files that put the number, and bytes that look almost like it, next to
// everything the line rules treat specially.
class FileMaker {
 public:
  FileMaker(uint32_t seed, std::string number) : random_(seed), number_(std::move(number)) {}

  size_t Below(size_t n) { return n == 0 ? 0 : random_() % n; }
  bool OneIn(size_t n) { return Below(n) == 0; }

  // The number as it might stand in a line: exact, in mixed case, with a NUL
  // inside, with one byte changed, or cut short.
  std::string Variant() {
    std::string text = number_;
    switch (Below(7)) {
      case 0:
      case 1:
        break;
      case 2:
        for (char& c : text) {
          if (c >= 'A' && c <= 'Z' && OneIn(2)) c = static_cast<char>(c - 'A' + 'a');
        }
        break;
      case 3:
        text.insert(Below(text.size() + 1), 1, '\0');
        break;
      case 4:
        if (!text.empty()) text[Below(text.size())] = Noise();
        break;
      case 5:
        text.resize(Below(text.size() + 1));
        break;
      default:
        if (!text.empty()) text.erase(0, 1 + Below(text.size()));
        break;
    }
    return text;
  }

  char Noise() {
    static constexpr char kBytes[] =
        "0123456789-5 ()ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    switch (Below(40)) {
      case 0:
        return '\r';
      case 1:
        return '\n';
      case 2:
        return '\0';
      default:
        return kBytes[Below(sizeof kBytes - 1)];
    }
  }

  // Ordinary records with the rare bytes sprinkled in, at a rate of one in
  // `rarity` records.
  std::string Records(size_t size, size_t rarity) {
    std::string file;
    while (file.size() < size) {
      file += std::to_string(200 + Below(800)) + "-" + std::to_string(1000 + Below(9000));
      file += " JOHN Q CALLER Calling From Springfield, IL";
      if (OneIn(rarity)) Insert(file, Variant());
      if (OneIn(rarity)) Insert(file, Special());
      file += OneIn(30) ? "\r" : "\r\n";
    }
    return file;
  }

  std::string Special() {
    switch (Below(10)) {
      case 0:
        return "\n";
      case 1:
        return "\n\r";
      case 2:
        return "\r\r\n";
      case 3:
        return "\r\0\n"s;
      case 4:
        return "\n\0\r"s;
      case 5:
        return std::string(1 + Below(3), '\0');
      case 6:
        return "\x1A";
      case 7:
        return "\n\r\n";
      case 8:
        return "\r\n\r\n";
      default:
        return std::string(1 + Below(70000), 'x');
    }
  }

  // Bytes drawn from a small alphabet in which line ends, NULs and parts of
  // the number are common.
  std::string Dense(size_t size) {
    std::string file;
    while (file.size() < size) {
      switch (Below(12)) {
        case 0:
          file += Variant();
          break;
        case 1:
          file += Special();
          break;
        default:
          file += Noise();
          break;
      }
    }
    if (OneIn(20)) file[Below(file.size())] = '\x1A';
    return file;
  }

  // Lines around the longest length a reader keeps, the number placed so it
  // ends just inside, on, or just past the cut.
  std::string LongLines() {
    std::string file;
    for (size_t lines = 1 + Below(3); lines > 0; --lines) {
      const size_t end_at = kMaxLineLength - 3 + Below(7);
      std::string variant = OneIn(3) ? Variant() : number_;
      const size_t before = end_at > variant.size() ? end_at - variant.size() : 0;
      std::string line(before, 'z');
      for (size_t nuls = Below(3); nuls > 0 && !line.empty(); --nuls)
        line[Below(line.size())] = '\0';
      line += variant;
      // Past the cut only line ends and Ctrl-Z matter, with the NULs and
      // line feeds before them.
      for (size_t runs = Below(4); runs > 0; --runs) {
        static constexpr char kFiller[] = {'y', '\n', '\0'};
        line += std::string(Below(3000), kFiller[Below(sizeof kFiller)]);
        if (OneIn(2)) line += OneIn(8) ? "\x1A"s : Special();
      }
      file += line;
      file += OneIn(4) ? "\n\r\n" : "\r\n";
    }
    return file;
  }

  // Lines that each hold the number with one byte changed, so the search
  // loops meet its bytes in nearly every step; one line in `rarity` holds
  // a special byte instead, and in half the files one line far on holds the
  // number itself.
  std::string NearMisses(size_t size, size_t rarity) {
    return NearMisses(size, rarity, OneIn(2) ? size / 2 + Below(size / 2) : size);
  }
  // The same with the number itself in the line about `exact_at`.
  std::string NearMisses(size_t size, size_t rarity, size_t exact_at) {
    std::string file;
    while (file.size() < size) {
      std::string line = number_;
      if (!line.empty()) {
        char& changed = line[Below(line.size())];
        const char was = changed;
        while (std::toupper(static_cast<unsigned char>(changed)) == was) changed = Noise();
      }
      if (OneIn(rarity)) line = Special();
      if (file.size() < exact_at && file.size() + 64 >= exact_at) line = number_;
      file += line;
      file += "\r\n";
    }
    return file;
  }

  void Insert(std::string& file, const std::string& text) {
    file.insert(file.size() - Below(std::min<size_t>(file.size(), 60)), text);
  }

  // Puts the number so that it straddles `offset` by a random amount.
  void StraddleAt(std::string& file, size_t offset) {
    std::string text = Variant();
    const size_t into = Below(text.size() + 1);
    if (offset < into || offset - into + text.size() > file.size()) return;
    file.replace(offset - into, text.size(), text);
  }

 private:
  std::mt19937 random_;
  std::string number_;
};

struct NumberCase {
  const char* what;
  std::string number;  // already upper case, as the caller gives it
};

const NumberCase kNumbers[] = {
    {"digits", "555-1234"},
    {"letters", "1-800-FLOWERS"},
    {"one byte", "5"},
    {"empty", ""},
    {"leading line feed", "\n55"},
    {"line feed and return", "5\n\r5"},
    {"lower case never matches", "555-abc"},
    {"longer than the quick path takes", std::string(300, '5')},
    {"repeats itself", "5-5-5-5-5"},
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.what; }

class ScanAgreesWithTheReference : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScanAgreesWithTheReference, OnGeneratedFiles) {
  const std::string& number = GetParam().number;
  MemEnv env;
  int found = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    FileMaker maker(seed * 7919 + static_cast<uint32_t>(number.size()), number);
    std::string file;
    switch (seed % 4) {
      case 0:
        file = maker.Records(1 + maker.Below(3000), 8);
        break;
      case 1:
        file = maker.Dense(1 + maker.Below(400));
        break;
      case 2:
        file = maker.LongLines();
        break;
      default:
        // Past the scan's block size, with the number about the boundary.
        file = maker.Records(300 * 1024, 400);
        maker.StraddleAt(file, 256 * 1024);
        break;
    }
    found += ExpectTheReferenceAnswer(env, file, number, seed).has_value();
  }
  // The files must not all go one way, or they test little.
  if (!number.empty() && number.find('a') == std::string::npos) {
    EXPECT_GT(found, 5);
    EXPECT_LT(found, 60);
  }
}

// Where the probes stand together step after step, the widest loops hand
// the search over to others part way through a block.
TEST_P(ScanAgreesWithTheReference, OnLinesOfNearMisses) {
  const std::string& number = GetParam().number;
  MemEnv env;
  int found = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    FileMaker maker(seed * 6007 + static_cast<uint32_t>(number.size()), number);
    const std::string file = maker.NearMisses(20000 + maker.Below(300000), 200 + maker.Below(3000));
    found += ExpectTheReferenceAnswer(env, file, number, seed).has_value();
  }
  if (number.size() > 4 && number.find('a') == std::string::npos) {
    EXPECT_GT(found, 0);
    EXPECT_LT(found, 12);
  }
}

// The widest loops hand the search over a few thousand bytes into a block of
// near misses: the number just before, across or after that place.
TEST(ScanEdges, NoHandOverInLinesOfNearMissesChangesTheAnswer) {
  const std::string number = "555-1234";
  MemEnv env;
  for (size_t exact_at = 1000; exact_at < 3500; exact_at += 11) {
    FileMaker maker(static_cast<uint32_t>(exact_at), number);
    env.WriteFile(kFileName, maker.NearMisses(8000, size_t{1} << 30, exact_at));
    const std::optional<uint64_t> expected = ReferenceAnswer(env, number);
    ASSERT_TRUE(expected.has_value());
    env.read_pattern = ReadPattern();
    ASSERT_EQ(CheckedScanAnswer(env, number), expected) << "at " << exact_at;
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, ScanAgreesWithTheReference, ::testing::ValuesIn(kNumbers),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.what)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// Where the probes stand together at most places of every step, the search
// loops compare the whole number at dozens of places in 64, a few at a time:
// the first place that holds it must come out, wherever it falls among them,
// however long the number, with letters in either case.
TEST(ScanEdges, TheFirstOfManyProbeHitsThatHoldsTheNumberIsFound) {
  struct Case {
    std::string number;
    std::string pattern;  // repeated; the probes are the number's first and last bytes
    size_t from;
  };
  const Case cases[] = {
      // 7 places in 16 with both probes ('1' and '8' seven bytes on).
      {"12345678", "1111111188888888", 0},
      {"12345678", "1111111188888888", 13},
      // Five places of 12 bytes side by side in a vector; four of 13.
      {"123456789012", "111111111111222222222222", 3},
      {"ABCDEFGHIJKLM", "aaaaaaaaaaaaammmmmmmmmmmmm", 0},
      // Every place: a number of 16 bytes, the most compared four at a time.
      {"AAAAAAABAAAAAAAA", "aAaAaAaAaAaAaAaAa", 5},
      // Longer than that: compared one place at a time.
      {"AAAAAAAAAABAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAa", 64},
      {"5", "545", 1},
  };
  constexpr size_t kSize = 6000;
  for (const Case& c : cases) {
    const scan::Needle needle = scan::MakeNeedle(c.number, 0, c.number.size() - 1);
    for (size_t at = c.from; at + c.number.size() <= kSize; at += 1 + at % 41) {
      std::string text;
      while (text.size() < kSize) text += c.pattern;
      text.resize(kSize);
      // The number, as the file has it: lower case where the pattern is.
      for (size_t j = 0; j < c.number.size(); ++j) {
        const bool lower = std::islower(static_cast<unsigned char>(text[at + j])) != 0;
        text[at + j] = lower ? static_cast<char>(std::tolower(c.number[j])) : c.number[j];
      }
      size_t expected = at;
      for (size_t i = c.from; i < at; ++i) {
        if (UpperCaseAscii(std::string_view(text).substr(i, c.number.size())) == c.number) {
          expected = i;
          break;
        }
      }
      text.append(scan::kReadAhead + c.number.size(), 'A');
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      for (const scan::Kernels* kernels : scan::EveryKernels()) {
        size_t clean_to = kSize;
        const scan::Search search = kernels->find_number(bytes, c.from, kSize - c.number.size() + 1,
                                                         kSize, &clean_to, needle);
        ASSERT_EQ(search.dirty, scan::Search::kNone);
        ASSERT_EQ(search.at, expected) << c.number << " at " << at;
      }
    }
  }
}

// The scan takes a file in windows of kScanWindowSize, copies the rest of a
// window out in blocks from its first NUL on, reads blocks where it cannot
// map, and after a window the system was slow to map reads blocks up to the
// next window it maps: none of those edges may change an answer.
TEST(ScanEdges, NoWindowOrBlockEdgeChangesTheAnswer) {
  constexpr size_t kWindow = kScanWindowSize;
  constexpr size_t kBlock = 256 * 1024;
  const std::string numbers[] = {"555-1234", "5\n\r5", std::string(100, '5'), ""};
  MemEnv env;
  int found = 0;
  for (const std::string& number : numbers) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      FileMaker maker(seed * 104729 + static_cast<uint32_t>(number.size()), number);
      std::string file = maker.Records(3 * kWindow + 3 * kBlock, 200000);
      // A NUL early in the first window (or not), and the number or the
      // bytes the rules treat specially about each edge.
      std::vector<size_t> edges = {kWindow, kWindow + kBlock, 2 * kWindow, 3 * kWindow};
      if (seed % 2) {
        const size_t first_nul = 1000 + maker.Below(1000);
        file[first_nul] = '\0';
        edges.push_back(first_nul + kBlock);
      }
      for (size_t edge : edges) {
        if (maker.OneIn(2)) {
          maker.StraddleAt(file, edge);
        } else {
          const std::string special = maker.Special();
          file.replace(edge - maker.Below(3), std::min(special.size(), size_t{3}), special);
        }
      }
      env.WriteFile(kFileName, file);
      const std::optional<uint64_t> expected = ReferenceAnswer(env, number);
      found += expected.has_value();
      env.read_pattern = ReadPattern();
      ASSERT_EQ(CheckedScanAnswer(env, number), expected) << "seed " << seed << ", windows";
      env.read_pattern.slow_windows = true;
      ASSERT_EQ(CheckedScanAnswer(env, number), expected) << "seed " << seed << ", slow windows";
      env.read_pattern.mappable = false;
      ASSERT_EQ(CheckedScanAnswer(env, number), expected) << "seed " << seed << ", blocks";
    }
  }
  EXPECT_GT(found, 3);
  EXPECT_LT(found, 24);
}

struct FixedCase {
  const char* what;
  std::string file;
  std::string number;
  std::optional<uint64_t> line;
};

void PrintTo(const FixedCase& c, std::ostream* out) { *out << c.what; }

class ScanFixedFiles : public ::testing::TestWithParam<FixedCase> {};

TEST_P(ScanFixedFiles, GivesTheFirstMatchingLine) {
  MemEnv env;
  env.WriteFile(kFileName, GetParam().file);
  EXPECT_EQ(CheckedScanAnswer(env, GetParam().number), GetParam().line);
  EXPECT_EQ(ReferenceAnswer(env, GetParam().number), GetParam().line);
  // A byte a read: every byte is on an edge, between reads and stretches.
  env.read_pattern = ReadPattern{.longest_read = 1, .mappable = false};
  EXPECT_EQ(CheckedScanAnswer(env, GetParam().number), GetParam().line);
}

const std::string kLong(kMaxLineLength - 8, 'z');

// Where the number is not found, the scan tells how the text ends, for the
// record appended after it; runs of line ends that cross block and window
// edges included.
TEST(ScanFixedFiles, TellsHowTheTextEndsWhereTheNumberIsNotFound) {
  std::string line_ends;
  for (int i = 0; i < 1'500'000; ++i) line_ends += "\r\n";
  const struct {
    const char* what;
    std::string file;
    TextEnding ending;
  } cases[] = {
      {"empty", "", TextEnding::kLineEnded},
      {"NULs only", std::string(5'000'000, '\0'), TextEnding::kLineEnded},
      {"an unended line", "x\r\nlast", TextEnding::kInsideLine},
      {"a bare CR", "last\r", TextEnding::kLineEnded},
      {"a data LF", "last\n", TextEnding::kAfterDataLineFeed},
      {"a data CR after a data LF", "last\n\r", TextEnding::kInsideLine},
      {"a data LF after a data CR", "last\n\r\n", TextEnding::kAfterDataLineFeed},
      {"a Ctrl-Z ends the text", "x\r\nlast\x1a\r\n", TextEnding::kInsideLine},
      {"NULs after the line end", "x\r\0\n\0\0"s, TextEnding::kLineEnded},
      {"a NUL between data LF and CR", "x\n\0\r"s, TextEnding::kInsideLine},
      {"many line ends", "x" + line_ends, TextEnding::kLineEnded},
      {"many data line ends", "x\n" + line_ends, TextEnding::kAfterDataLineFeed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reference::LineEndAfterText(c.file), LineEndBefore(c.ending)) << c.what;
    for (const std::string& number :
         {std::string("555-1234"), std::string(), std::string(300, '5')}) {
      MemEnv env;
      env.WriteFile(kFileName, c.file);
      // (The empty number is in every line that holds a byte.)
      if (number.empty() && ReferenceAnswer(env, number)) continue;
      EXPECT_EQ(CheckedScanAnswer(env, number), std::nullopt) << c.what;
      const auto file = env.Open(kFileName, OpenMode::kRead);
      EXPECT_EQ(SearchForNumber(*file, number).ending, c.ending) << c.what << ", " << number;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScanFixedFiles,
    ::testing::Values(
        FixedCase{"first of several", "1\r\n555-1234 A\r\n555-1234 B\r\n", "555-1234", 1},
        FixedCase{"folded letters", "x\r\n1-800-flowers\r\n", "1-800-FLOWERS", 1},
        FixedCase{"not across a line end", "555-\r\n1234\r\n", "555-1234", std::nullopt},
        FixedCase{"bare return ends a line", "a\r555-1234", "555-1234", 1},
        FixedCase{"return after a data line feed is data", "a\n\r555-1234\r\n", "\r555", 0},
        FixedCase{"return after a data line feed joins", "a\n\r\r555-1234\r\n", "555", 1},
        FixedCase{"line feed of a line end is not data", "a\r\n555\r\n", "\n555", std::nullopt},
        FixedCase{"data line feed", "a\r\n\n555\r\n", "\n555", 1},
        FixedCase{"NUL inside the number is dropped", "x\r\n555\0-1234\r\n"s, "555-1234", 1},
        FixedCase{"NUL between return and line feed", "x\r\0\n\n5\r\n"s, "\n5", 1},
        FixedCase{"Ctrl-Z hides the rest",
                  "x\r\n\x1A"
                  "555-1234\r\n",
                  "555-1234", std::nullopt},
        FixedCase{"empty number, empty lines first", "\r\n\0\r\n\r\nx"s, "", 3},
        FixedCase{"ends at the cut", kLong + "555-1234\r\n", "555-1234", 0},
        FixedCase{"straddles the cut", kLong + "x555-1234\r\n", "555-1234", std::nullopt},
        FixedCase{"NULs do not count to the cut", kLong + "\0\0x55-1234\r\n"s, "X55-1234", 0},
        FixedCase{"past the cut", kLong + kLong + "555-1234\r\n", "555-1234", std::nullopt},
        FixedCase{"line after a long one", kLong + kLong + "\r\n555-1234", "555-1234", 1},
        FixedCase{"data return past the cut", kLong + kLong + "\n\0\r555-1234\r\n"s, "555-1234",
                  std::nullopt},
        FixedCase{"Ctrl-Z past the cut", kLong + kLong + "\x1A\r\n555-1234", "555-1234",
                  std::nullopt},
        FixedCase{"after empty lines and data line feeds",
                  "a\r\n\r\n\r\r\nb\n\r\n\r\nc\r\n\n\r\r\n555-1234\r\n", "555-1234", 6}));

}  // namespace
}  // namespace dupward
