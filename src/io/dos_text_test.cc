#include "io/dos_text.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/mem_env.h"
#include "run_fixture.h"
#include "text_reference.h"

namespace dupward {
namespace {

using namespace std::string_literals;

// The place the door's appender takes, with what --check shows of it: the
// padding the entry overwrites from its start, the line end before it, the
// SAUCE record it goes before (with its comment lines), and a Ctrl-Z further
// back that ends the text, where the entry goes instead, with every byte
// from there on kept after it.
TEST(FindAppendPlace, GivesThePlaceItsPaddingAndTheLineEnd) {
  const std::string ctrl_z(1, kCtrlZ);
  const std::string sauce = SauceEnd(0);
  const std::string commented = SauceEnd(3);
  const std::string record = sauce.substr(1);
  std::string too_many = sauce;
  too_many[1 + kSauceCommentCount] = 2;  // counts lines that are not there
  std::string all_lines = sauce;
  all_lines[1 + kSauceCommentCount] = '\xff';
  const struct {
    const char* what;
    std::string bytes;
    uint64_t offset;
    uint64_t padding;
    std::string line_end;
    std::optional<unsigned> sauce_lines = std::nullopt;  // nothing: no SAUCE record
    std::optional<uint64_t> hiding = std::nullopt;       // and the entry goes there
    bool refused = false;  // too much lies behind it to write it again
  } cases[] = {
      {"empty", "", 0, 0, ""},
      {"a line ended", "one\r\n", 5, 0, ""},
      {"an unended line", "one", 3, 0, "\r\n"},
      {"a data LF at the end", "one\n", 4, 0, "\r\r\n"},
      {"a final Ctrl-Z", "one\r\n" + ctrl_z, 5, 1, ""},
      {"a padding run", "one\r\n" + std::string(1023, kCtrlZ), 5, 1023, ""},
      {"a padding run after an unended line", "one" + std::string(1023, kCtrlZ), 3, 1023, "\r\n"},
      // Written over, they would show after the entry; so they go after it.
      {"bytes after a short run", "one" + std::string(3, kCtrlZ) + "ab", 3, 0, "\r\n", {}, 3},
      // Runs longer than the blocks read back, and the bytes before them
      // falling on either side of a 64-byte stretch.
      {"a run of 3 MB", "one\r\n" + std::string(3'000'000, kCtrlZ), 5, 3'000'000, ""},
      {"a run of 3 MB after an unended line", std::string(69, 'x') + std::string(3'000'001, kCtrlZ),
       69, 3'000'001, "\r\n"},
      {"a run after a Ctrl-Z and a byte",
       "a\x1a" + std::string(64, 'b') + std::string(4096, kCtrlZ),
       1,
       0,
       "\r\n",
       {},
       1},
      {"a Ctrl-Z too far back", ctrl_z + std::string(128, 'x'), 0, 0, "", {}, 0},
      {"NULs around a CR LF", "one\r\0\n\0"s, 7, 0, ""},
      {"a SAUCE record", "one\r\n" + sauce, 5, 1, "", 0},
      {"a SAUCE record after an unended line", "one" + sauce, 3, 1, "\r\n", 0},
      {"a SAUCE record with comments", "one\r\n" + commented, 5, 1, "", 3},
      {"a SAUCE record with Ctrl-Zs among its bytes", "one\r\n" + SauceEnd(1, 0x1a1a), 5, 1, "", 1},
      {"a SAUCE record after a run of Ctrl-Zs", "one\r\n" + ctrl_z + ctrl_z + sauce, 5, 3, "", 0},
      {"a SAUCE record alone", sauce, 0, 1, "", 0},
      {"a SAUCE record behind an earlier Ctrl-Z",
       "a\x1a"
       "b\r\n" +
           sauce,
       1, 0, "\r\n", 0, 1},
      {"a SAUCE record without a Ctrl-Z", "one\r\n" + record, 133, 0, "\r\n"},
      {"a comment count the file is too short for", "one\r\n" + too_many, 5, 0, "", {}, 5},
      {"a comment block without its COMNT",
       std::string(200, 'x') + too_many,
       200,
       0,
       "\r\n",
       {},
       200},
      {"a comment count of 255", std::string(20000, 'x') + all_lines, 20000, 0, "\r\n", {}, 20000},
      {"a Ctrl-Z, other bytes, then the record", "one\r\n\x1ajunk" + record, 5, 0, "", {}, 5},
      {"a Ctrl-Z, other bytes, a Ctrl-Z, then the record", "one\r\n\x1ajunk" + sauce, 5, 0, "", 0,
       5},
      {"a Ctrl-Z with the most bytes behind it written again",
       "one\r\n\x1a" + std::string(kMostWrittenAgain - 1, 'x'),
       5,
       0,
       "",
       {},
       5},
      {"a Ctrl-Z with more bytes behind it",
       "one\r\n\x1a" + std::string(kMostWrittenAgain, 'x'),
       5,
       0,
       "",
       {},
       5,
       true},
  };
  for (const auto& c : cases) {
    MemEnv env;
    env.WriteFile("F", c.bytes);
    const auto file = env.Open("F", OpenMode::kRead);
    const AppendPlace place = FindAppendPlace(*file);
    EXPECT_EQ(place.file_size, c.bytes.size()) << c.what;
    EXPECT_EQ(place.offset, c.offset) << c.what;
    EXPECT_EQ(place.padding, c.padding) << c.what;
    EXPECT_EQ(place.line_end, c.line_end) << c.what;
    EXPECT_EQ(place.sauce.has_value(), c.sauce_lines.has_value()) << c.what;
    if (place.sauce && c.sauce_lines && !c.hiding) {
      EXPECT_EQ(place.sauce->comment_lines, *c.sauce_lines) << c.what;
      EXPECT_EQ(place.sauce->offset, place.offset + place.padding) << c.what;
    }
    EXPECT_EQ(place.hidden_by, c.hiding) << c.what;
    EXPECT_EQ(place.refusal.empty(), !c.refused) << c.what;
    EXPECT_EQ(place.KeepsTheRestLast(), (c.sauce_lines || c.hiding) && !c.refused) << c.what;
    // A reader that has read the text and seen where its Ctrl-Z stands
    // saves the search for it, and gets the same place.
    if (const size_t mark = c.bytes.find(kCtrlZ); mark != std::string::npos) {
      const AppendPlace told =
          FindAppendPlace(*file, TextRead{EndingBefore(*file, mark), true, mark});
      EXPECT_EQ(told.offset, place.offset) << c.what;
      EXPECT_EQ(told.padding, place.padding) << c.what;
      EXPECT_EQ(told.line_end, place.line_end) << c.what;
      EXPECT_EQ(told.hidden_by, place.hidden_by) << c.what;
      EXPECT_EQ(told.refusal, place.refusal) << c.what;
    }
    const std::string kept = c.sauce_lines || c.hiding ? c.bytes.substr(c.offset) : "";
    EXPECT_EQ(reference::PlaceEntry(c.bytes),
              (reference::Entry{static_cast<size_t>(c.offset), c.line_end, kept, c.refused}))
        << c.what;
  }
}

TEST(FindTextEnd, FindsTheFirstCtrlZAndCountsWhatItHides) {
  // In "records behind it", "two" and "three" with their line ends make 5 + 7 = 12 hidden bytes
  // and two CRs; the closing Ctrl-Z is not counted. In "late", the mark at 200,000 falls in the
  // fourth 65,536-byte block, so the offset must add up across reads.
  const struct {
    const char* what;
    std::string bytes;
    std::optional<uint64_t> ctrl_z;
    uint64_t hidden_bytes;
    uint64_t hidden_line_ends;
  } cases[] = {
      {"no Ctrl-Z", "one\r\n", std::nullopt, 0, 0},
      {"padding only", "one\r\n\x1a\x1a\x1a", 5, 0, 0},
      {"records behind it", "one\r\n\x1atwo\r\nthree\r\n\x1a", 5, 12, 2},
      // Far past the first read block.
      {"late", std::string(200'000, 'x') + "\x1a\r", 200'000, 1, 1},
  };
  for (const auto& c : cases) {
    MemEnv env;
    env.WriteFile("F", c.bytes);
    const TextEnd end = FindTextEnd(*env.Open("F", OpenMode::kRead));
    EXPECT_EQ(end.ctrl_z, c.ctrl_z) << c.what;
    EXPECT_EQ(end.hidden_bytes, c.hidden_bytes) << c.what;
    EXPECT_EQ(end.hidden_line_ends, c.hidden_line_ends) << c.what;
  }
}

}  // namespace
}  // namespace dupward
