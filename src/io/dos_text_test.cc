#include "io/dos_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mem_env.h"
#include "text_reference.h"

namespace dupward {
namespace {

using namespace std::string_literals;

// The place the door's appender takes, with what --check shows of it: the
// padding the entry overwrites from its start and the line end before it.
TEST(FindAppendPlace, GivesThePlaceItsPaddingAndTheLineEnd) {
  const std::string ctrl_z(1, kCtrlZ);
  const struct {
    const char* what;
    std::string bytes;
    uint64_t offset;
    uint64_t padding;
    std::string line_end;
  } cases[] = {
      {"empty", "", 0, 0, ""},
      {"a line ended", "one\r\n", 5, 0, ""},
      {"an unended line", "one", 3, 0, "\r\n"},
      {"a data LF at the end", "one\n", 4, 0, "\r\r\n"},
      {"a final Ctrl-Z", "one\r\n" + ctrl_z, 5, 1, ""},
      {"a padding run", "one\r\n" + std::string(1023, kCtrlZ), 5, 1023, ""},
      {"a padding run after an unended line", "one" + std::string(1023, kCtrlZ), 3, 1023, "\r\n"},
      {"bytes after a short run", "one" + std::string(3, kCtrlZ) + "ab", 3, 3, "\r\n"},
      {"a Ctrl-Z too far back", ctrl_z + std::string(128, 'x'), 129, 0, "\r\n"},
      {"NULs around a CR LF", "one\r\0\n\0"s, 7, 0, ""},
  };
  for (const auto& c : cases) {
    MemEnv env;
    env.WriteFile("F", c.bytes);
    const AppendPlace place = FindAppendPlace(*env.Open("F", OpenMode::kRead));
    EXPECT_EQ(place.file_size, c.bytes.size()) << c.what;
    EXPECT_EQ(place.offset, c.offset) << c.what;
    EXPECT_EQ(place.padding, c.padding) << c.what;
    EXPECT_EQ(place.line_end, c.line_end) << c.what;
    EXPECT_EQ(reference::PlaceEntry(c.bytes),
              (reference::Entry{static_cast<size_t>(c.offset), c.line_end}))
        << c.what;
  }
}

TEST(FindTextEnd, FindsTheFirstCtrlZAndCountsWhatItHides) {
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
