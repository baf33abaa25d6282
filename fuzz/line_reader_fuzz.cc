// The line reader against a plain byte-by-byte reading of the text-file
// rules.  The first input byte chooses how the file hands out its bytes (so
// short reads hit every boundary) and whether the rest is repeated until it
// is longer than the longest line kept.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "io/text_file.h"
#include "memory_file.h"
#include "platform/env.h"
#include "platform/failure.h"

namespace {

// The rules as a sysop would read them: the text ends at the first Ctrl-Z,
// NULs do not count, a CR ends a line and takes a LF right after it along, a
// LF that is not taken is data and so is a CR straight after such data LFs,
// an unended last line is still a line, and a line keeps 32,767 bytes.
// Not traced for coverage: its comparisons only slow the fuzzer down.
__attribute__((no_sanitize("coverage"))) std::vector<std::string> ReadByTheRules(
    std::string_view bytes) {
  std::string text;
  for (char c : bytes.substr(0, bytes.find('\x1a'))) {
    if (c != '\0') text += c;
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    std::string line;
    bool after_data_line_feed = false;
    while (i < text.size()) {
      const char c = text[i++];
      if (c == '\r' && !after_data_line_feed) {
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      }
      after_data_line_feed = c == '\n';
      line += c;
    }
    line.resize(std::min<size_t>(line.size(), 32767));
    lines.push_back(line);
  }
  return lines;
}

constexpr size_t kChunks[] = {1, 2, 3, 5, 7, 64, 127, 511, 512, 4096, 65535, 65536, 1 << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((control & 0xE0) == 0xE0 && !bytes.empty()) {
    const std::string unit = bytes;
    while (bytes.size() < 40000) bytes += unit;
  }
  size_t chunk = kChunks[(control & 0x0F) % std::size(kChunks)];
  // Short reads of a long input only repeat what short inputs already show,
  // at a high price in speed.
  if (bytes.size() >= 40000) chunk = std::max<size_t>(chunk, 4096);

  MemoryFile file(bytes, chunk);
  dupward::LineReader reader(file);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    lines.push_back(reader.ReadLine());
    FUZZ_CHECK(lines.size() <= bytes.size());
  }
  FUZZ_CHECK(reader.AtEnd());
  bool failed = false;
  try {
    reader.ReadLine();
  } catch (const dupward::Failure&) {
    failed = true;
  }
  FUZZ_CHECK(failed);
  FUZZ_CHECK(lines == ReadByTheRules(bytes));
  return 0;
}
