#include "sysop/text_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mem_env.h"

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

}  // namespace
}  // namespace dupward
