#include "check/text_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "io/text_file.h"

namespace dupward {
namespace {

using namespace std::string_literals;

// The shape --check reports follows the reader's rules, not the look of the
// bytes: a NUL does not split a CR LF, a LF after a data CR is data, and a
// padded tail is judged where the appender writes.
TEST(ShapeOf, CountsLineEndsAsTheReaderTakesThem) {
  const struct {
    const char* what;
    std::string bytes;
    uint64_t cr_lf, bare_cr, lone_lf;
    bool ends_in_line_end;
  } cases[] = {
      {"CR LF lines", "a\r\nb\r\n", 2, 0, 0, true},
      {"a NUL between CR and LF", "a\r\0\nb\r\n"s, 2, 0, 0, true},
      {"a bare CR, last", "a\rb\r", 0, 2, 0, true},
      {"LF only", "a\nb\n", 0, 0, 2, false},
      {"a LF after a data CR is data", "a\n\r\nb\r\n", 1, 0, 2, true},
      {"padding after a line end", "a\r\n" + std::string(1023, '\x1a'), 1, 0, 0, true},
      {"padding after an unended line", "a" + std::string(1023, '\x1a'), 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    MemEnv env;
    env.WriteFile("F", c.bytes);
    const TextShape shape = ShapeOf(*env.Open("F", OpenMode::kRead));
    EXPECT_EQ(shape.cr_lf, c.cr_lf) << c.what;
    EXPECT_EQ(shape.bare_cr, c.bare_cr) << c.what;
    EXPECT_EQ(shape.lone_lf, c.lone_lf) << c.what;
    EXPECT_EQ(shape.ends_in_line_end, c.ends_in_line_end) << c.what;
    EXPECT_EQ(shape.size, c.bytes.size()) << c.what;
  }
}

// The lines --check counts are those the line reader reads, however its
// quick runs over ordinary bytes and NULs fall.
TEST(ShapeOf, CountsTheLinesTheReaderReads) {
  std::vector<std::string> texts = {
      "",
      "a",
      "\r\n\r\nb\r\n",
      "\xEF\xBB\xBF"
      "a\r\n"s,
      "a\0\0\0\0\0\0\0\0\0b\r\0\n\0\r"s,
      std::string(20, '\0') + "\r\n",
      "a\n\rb\r\nc\n",
      std::string(kMaxLineLength, 'x') + "\r\n" + std::string(kMaxLineLength + 1, 'y') + "\r",
      std::string(kMaxLineLength + 9, '\0') + "x\r\n",
      "a\r\nb\x1a\r\nc\r\n",
  };
  // Random bytes from a small alphabet, the same on every platform.
  uint64_t random = 88172645463325252u;
  for (int text = 0; text < 200; ++text) {
    std::string bytes;
    const size_t length = random % 300;
    for (size_t i = 0; i < length; ++i) {
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      bytes += "ab\r\n\0\0\0\0\0\0\0\0\x1a"[random % 13];
    }
    texts.push_back(bytes);
  }
  for (const std::string& bytes : texts) {
    MemEnv env;
    env.WriteFile("F", bytes);
    const auto file = env.Open("F", OpenMode::kRead);
    const TextShape shape = ShapeOf(*file);
    LineReader reader(*file);
    uint64_t lines = 0, empty = 0, long_lines = 0;
    while (!reader.AtEnd()) {
      const std::string line = reader.ReadLine();
      ++lines;
      empty += line.empty();
      long_lines += reader.LineWasCut();
    }
    EXPECT_EQ(shape.lines, lines) << testing::PrintToString(bytes);
    EXPECT_EQ(shape.empty_lines, empty) << testing::PrintToString(bytes);
    EXPECT_EQ(shape.long_lines, long_lines) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace dupward
