// The line reader and the line appender against the reference reading of
// the text-file rules (tests/text_reference.h).  The first input byte
// chooses how the file hands out its bytes (so short reads hit every
// boundary) and whether the rest is repeated until it is longer than the
// longest line kept.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/mem_env.h"
#include "fuzz_check.h"
#include "io/text_file.h"
#include "lines_read.h"
#include "platform/failure.h"
#include "text_reference.h"

namespace {

using dupward::reference::Line;

// Appends one entry to `bytes` and checks it against the reference: it goes
// to the reference's place with the reference's line end before it,
// everything before that place stays, a SAUCE record and what stands before
// it from the place on (or all from a Ctrl-Z that ends the text before the
// place) follow the entry, and otherwise everything after the entry stays.
void CheckAppend(const std::string& bytes) {
  dupward::MemEnv env;
  env.WriteFile("F", bytes);
  const dupward::reference::Entry entry = dupward::reference::PlaceEntry(bytes);
  dupward::LineAppender appender(env, "F");
  appender.AddLine({"ENTRY"});
  if (entry.refused) {
    // Too much behind an early Ctrl-Z to write again: nothing is written.
    bool refused = false;
    try {
      appender.Close();
    } catch (const dupward::Failure&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
    FUZZ_CHECK(*env.ReadFile("F") == bytes);
    return;
  }
  appender.Close();
  const std::string after = *env.ReadFile("F");

  std::string expected =
      bytes.substr(0, entry.position) + entry.line_end + "ENTRY\r\n" + entry.kept_last;
  if (expected.size() < bytes.size()) expected += bytes.substr(expected.size());
  FUZZ_CHECK(after == expected);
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
  dupward::MemEnv env;
  env.read_pattern.longest_read = kChunks[(control & 0x0F) % std::size(kChunks)];
  // Short reads of a long input only repeat what short inputs already show,
  // at a high price in speed.
  if (bytes.size() >= 40000) {
    env.read_pattern.longest_read = std::max<size_t>(env.read_pattern.longest_read, 4096);
  }
  env.WriteFile("F", bytes);

  dupward::LineReader reader(env, "F");
  std::vector<Line> lines;
  while (!reader.AtEnd()) {
    lines.push_back(dupward::ReadLineAsReference(reader));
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
  FUZZ_CHECK(lines == dupward::reference::ReadLines(bytes));
  if (bytes.size() < 40000) CheckAppend(bytes);
  return 0;
}
