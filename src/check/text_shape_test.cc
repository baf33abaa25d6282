#include "check/text_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/mem_env.h"
#include "io/text_file.h"
#include "phonedb/scan_kernels.h"

namespace dupward {
namespace {

using namespace std::string_literals;

// Every count and place of a shape, to compare two.
std::vector<uint64_t> Fields(const TextShape& t) {
  return {t.size,
          t.byte_order_mark,
          t.cr_lf,
          t.bare_cr,
          t.lone_lf,
          t.nuls,
          t.first_nul,
          t.ctrl_z.value_or(~uint64_t{0}),
          t.hidden_bytes,
          t.hidden_line_ends,
          t.lines,
          t.empty_lines,
          t.long_lines,
          t.first_long_line,
          static_cast<uint64_t>(t.ending),
          t.place.offset,
          t.place.padding,
          t.place.line_end.size(),
          t.place.hidden_by.value_or(~uint64_t{0}),
          t.ends_in_line_end};
}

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
      {"padding after a line end", "a\r\n"s + std::string(1023, '\x1a'), 1, 0, 0, true},
      {"padding after an unended line", "a"s + std::string(1023, '\x1a'), 0, 0, 0, false},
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

// Runs of NULs are skipped many bytes a step: every NUL is still counted,
// and the byte after a run still read, wherever a run starts and ends, with
// every set of loops.
TEST(ShapeOf, CountsEveryNulWhereverItsRunEnds) {
  std::string bytes;
  uint64_t nuls = 0;
  for (size_t run = 1; run < 200; run += 7) {
    bytes += std::string(run % 5, 'a') + "\r\n";
    bytes += std::string(run * (run % 3 == 0 ? 41 : 1), '\0');
    nuls += run * (run % 3 == 0 ? 41 : 1);
  }
  bytes += "b\r\n";
  MemEnv env;
  env.WriteFile("F", bytes);
  for (const scan::Kernels* kernels : scan::EveryKernels()) {
    const TextShape shape = ShapeOf(*env.Open("F", OpenMode::kRead), *kernels);
    EXPECT_EQ(shape.nuls, nuls);
    EXPECT_EQ(shape.first_nul, 3u);
    EXPECT_EQ(shape.cr_lf, 30u);
    EXPECT_EQ(shape.lines, 30u);
  }
}

// The search loops take ordinary CR LF lines one or four blocks of 64 bytes
// at a time and leave the rest to the walk, which counts byte by byte as the
// portable set does: every set must count the same, wherever the odd bytes,
// the long lines and the block edges fall.
TEST(ShapeOf, CountsTheSameWithEverySetOfSearchLoops) {
  uint64_t random = 0x2545F4914F6CDD1Du;
  const auto next = [&random](uint64_t n) {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return random % n;
  };
  std::vector<std::string> texts;
  for (int text = 0; text < 200; ++text) {
    std::string bytes = next(8) == 0 ? "\xEF\xBB\xBF" : "";
    const size_t lines = next(3) == 0 ? next(40) : 200 + next(3000);
    // Empty lines now and then, or as often as not (so that they meet the
    // block edges and the odd bytes below in every way).
    const size_t empty_in = next(2) == 0 ? 2 : 20;
    for (size_t line = 0; line < lines; ++line) {
      // Mostly records, now and then an empty line or one about as long as
      // a reader keeps.
      const size_t length = next(50) == 0         ? kMaxLineLength - 70 + next(140)
                            : next(empty_in) == 0 ? 0
                                                  : 1 + next(70);
      bytes += std::string(length, static_cast<char>('A' + line % 26));
      bytes += "\r\n";
    }
    // Odd bytes dropped in: NULs, bare CRs, lone LFs, and rarely a Ctrl-Z.
    const size_t odd = next(4) == 0 ? 0 : 1 + next(60);
    for (size_t k = 0; k < odd && !bytes.empty(); ++k) {
      const char c = "\0\r\n\n\r\0\x1a"[next(next(10) == 0 ? 7 : 6)];
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(next(bytes.size())), c);
    }
    texts.push_back(bytes);
  }
  for (const std::string& bytes : texts) {
    MemEnv env;
    env.WriteFile("F", bytes);
    const TextShape walked = ShapeOf(*env.Open("F", OpenMode::kRead), scan::PortableKernels());
    for (const scan::Kernels* kernels : scan::EveryKernels()) {
      const TextShape shape = ShapeOf(*env.Open("F", OpenMode::kRead), *kernels);
      EXPECT_EQ(Fields(shape), Fields(walked)) << bytes.size() << " bytes";
    }
    // What the first Ctrl-Z ends and hides, and the NULs before it, counted
    // plainly.
    const size_t text = std::min(bytes.find('\x1a'), bytes.size());
    const std::string_view hidden = std::string_view(bytes).substr(text);
    EXPECT_EQ(walked.ctrl_z.value_or(bytes.size()), text);
    EXPECT_EQ(walked.hidden_bytes, hidden.size() - std::ranges::count(hidden, '\x1a'));
    EXPECT_EQ(walked.hidden_line_ends, std::ranges::count(hidden, '\r'));
    EXPECT_EQ(walked.nuls, std::ranges::count(bytes.substr(0, text), '\0'));
    if (walked.nuls > 0) {
      EXPECT_EQ(walked.first_nul, bytes.find('\0'));
    }
  }
}

// A file of several windows gives the same shape mapped, read, or read
// between windows the system was slow to map, whatever stands at the edges.
TEST(ShapeOf, CountsTheSameMappedOrRead) {
  std::string bytes;
  for (size_t line = 0; bytes.size() < 11 * kMapWindowAlignment; ++line) {
    bytes += std::string(1 + line % 97, static_cast<char>('A' + line % 26)) + "\r\n";
  }
  for (uint64_t edge = kMapWindowAlignment; edge < bytes.size(); edge += kMapWindowAlignment) {
    bytes.replace(edge - 1, 3, edge % 3 == 0 ? "\r\0\n"s : edge % 3 == 1 ? "\n\r\r"s : "\r\nx"s);
  }
  bytes[9 * kMapWindowAlignment + 5] = kCtrlZ;
  MemEnv env;
  env.WriteFile("F", bytes);
  std::vector<std::vector<uint64_t>> shapes;
  for (const ReadPattern pattern :
       {ReadPattern{.mappable = false}, ReadPattern{}, ReadPattern{.slow_windows = true},
        ReadPattern{.longest_read = 4000, .slow_windows = true}}) {
    env.read_pattern = pattern;
    const TextShape shape = ShapeOf(*env.Open("F", OpenMode::kRead));
    shapes.push_back({shape.cr_lf, shape.bare_cr, shape.lone_lf, shape.nuls, shape.first_nul,
                      shape.ctrl_z.value_or(0), shape.hidden_bytes, shape.hidden_line_ends,
                      shape.lines, shape.empty_lines, shape.long_lines});
  }
  for (const auto& shape : shapes) EXPECT_EQ(shape, shapes[0]);
  EXPECT_EQ(shapes[0][5], 9 * kMapWindowAlignment + 5);
}

// The shape of bytes fed as another reader reads them, then read on from
// where they stop, is the shape of the whole file read at once: however
// the feeds cut a CR LF, a run of NULs, the text at its Ctrl-Z or a line
// at the length a reader keeps, and wherever the feeding stops.
TEST(ShapeReader, ReadsTheShapeOfTheWholeFileHoweverItIsFed) {
  const std::string record = "555-1234 JOHN SMITH Calling From Springfield, IL\r\n";
  std::string records;
  while (records.size() < 700) records += record;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CR LF records", records},
      {"a byte-order mark", "\xEF\xBB\xBF"s + records},
      {"NUL runs",
       "a\r\n"s + std::string(300, '\0') + "b\r\0\0\n"s + records + std::string(70, '\0')},
      {"bare CRs and lone LFs", "a\rb\n\rc\r\r\n\n" + records + "d\n"},
      {"a Ctrl-Z hiding lines", records + "x\x1a\r\nhidden\r\n\x1a\x1a"},
      {"Ctrl-Z padding", records + std::string(200, '\x1a')},
      {"lines at the length a reader keeps",
       std::string(kMaxLineLength, 'x') + "\r\n" + std::string(kMaxLineLength + 1, 'y') + "\r\n" +
           std::string(kMaxLineLength - 1, 'z') + "\r\n" + record},
      {"an unended last line", records + "555-1234"},
  };
  for (const auto& c : cases) {
    MemEnv env;
    env.WriteFile("F", c.bytes);
    const std::vector<uint64_t> whole = Fields(ShapeOf(*env.Open("F", OpenMode::kRead)));
    const size_t size = c.bytes.size();
    // Where the feeding stops, and where one feed ends and the next starts:
    // every place near a byte the rules take apart from the others, at the
    // ends of kept lines, and some between.
    std::vector<size_t> places = {0, 1, 2, 3, 4, size};
    for (size_t at = 1; at < size; ++at) {
      const std::string_view near = std::string_view(c.bytes).substr(at - 1, 2);
      if (near.find_first_of("\r\n\0\x1a"s) != std::string_view::npos || at % 97 == 0) {
        places.push_back(at);
      }
    }
    for (size_t line = 0; line < size; line = c.bytes.find('\n', line) + 1) {
      for (size_t at = line + kMaxLineLength - 1; at <= line + kMaxLineLength + 2; ++at) {
        if (at < size) places.push_back(at);
      }
      if (c.bytes.find('\n', line) == std::string::npos) break;
    }
    const auto shape_after = [&](const std::vector<size_t>& feeds) {
      ShapeReader reader;
      size_t at = 0;
      for (const size_t n : feeds) {
        reader.Feed(c.bytes.data() + at, n);
        at += n;
      }
      return Fields(reader.Finish(*env.Open("F", OpenMode::kRead)));
    };
    for (const size_t place : places) {
      // Fed up to there, the rest read; and fed whole, cut there.
      EXPECT_EQ(shape_after({place}), whole) << c.what << ", fed up to " << place;
      EXPECT_EQ(shape_after({place, size - place}), whole) << c.what << ", cut at " << place;
    }
    for (const size_t step : {1, 3, 7, 64, 65, 1000}) {
      std::vector<size_t> feeds(size / step, step);
      if (size % step != 0) feeds.push_back(size % step);
      EXPECT_EQ(shape_after(feeds), whole) << c.what << ", fed " << step << " bytes at a time";
      feeds.resize(feeds.size() / 2);
      EXPECT_EQ(shape_after(feeds), whole) << c.what << ", half fed " << step << " at a time";
    }
  }
}

// Read on from where the feeding stopped, a file of several windows gives
// the shape of the whole, mapped (the first window then holds bytes fed
// already) or read, wherever the feeding stopped.
TEST(ShapeReader, ReadsOnFromWhereTheFeedingStoppedMappedOrRead) {
  std::string bytes;
  for (size_t line = 0; bytes.size() < 7 * kMapWindowAlignment; ++line) {
    bytes += std::string(1 + line % 97, static_cast<char>('A' + line % 26)) + "\r\n";
  }
  bytes.replace(3 * kMapWindowAlignment - 1, 3, "\r\0\n"s);
  bytes[5 * kMapWindowAlignment + 5] = kCtrlZ;
  MemEnv env;
  env.WriteFile("F", bytes);
  const std::vector<uint64_t> whole = Fields(ShapeOf(*env.Open("F", OpenMode::kRead)));
  const uint64_t window = kMapWindowAlignment;
  for (const ReadPattern pattern :
       {ReadPattern{.mappable = false}, ReadPattern{}, ReadPattern{.slow_windows = true},
        ReadPattern{.longest_read = 4000, .slow_windows = true}}) {
    env.read_pattern = pattern;
    for (const uint64_t fed : {uint64_t{1}, window - 1, window, window + 1, 3 * window,
                               3 * window + 1, 5 * window + 5, 5 * window + 6, 6 * window + 9}) {
      ShapeReader reader;
      reader.Feed(bytes.data(), static_cast<size_t>(fed));
      EXPECT_EQ(Fields(reader.Finish(*env.Open("F", OpenMode::kRead))), whole)
          << "fed " << fed << ", mappable " << pattern.mappable << ", slow "
          << pattern.slow_windows;
    }
  }
}

}  // namespace
}  // namespace dupward
