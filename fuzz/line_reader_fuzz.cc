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
#include "platform/mem_env.h"

namespace {

// The rules as a sysop would read them: the text ends at the first Ctrl-Z,
// NULs do not count, a CR ends a line and takes a LF right after it along, a
// LF that is not taken is data and so is a CR straight after such data LFs,
// an unended last line is still a line, and a line keeps 32,767 bytes.  A
// line holding a CR as data (anywhere, kept or not) is two lines joined.
// Not traced for coverage: its comparisons only slow the fuzzer down.
struct RuleLine {
  std::string text;
  bool joined = false;
  bool operator==(const RuleLine&) const = default;
};

__attribute__((no_sanitize("coverage"))) std::vector<RuleLine> ReadByTheRules(
    std::string_view bytes) {
  std::string text;
  for (char c : bytes.substr(0, bytes.find('\x1a'))) {
    if (c != '\0') text += c;
  }
  std::vector<RuleLine> lines;
  size_t i = 0;
  while (i < text.size()) {
    RuleLine line;
    bool after_data_line_feed = false;
    while (i < text.size()) {
      const char c = text[i++];
      if (c == '\r' && !after_data_line_feed) {
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      }
      after_data_line_feed = c == '\n';
      line.text += c;
    }
    line.joined = line.text.find('\r') != std::string::npos;
    line.text.resize(std::min<size_t>(line.text.size(), 32767));
    lines.push_back(line);
  }
  return lines;
}

// Appends one entry to `bytes` and checks it against the rules: it goes to
// the first Ctrl-Z of the last 128 bytes, moved back to the first of a run of
// them, or to the end; everything before stays and so does everything after
// it; and it starts with nothing, CR LF or CR CR LF, exactly so that a reader
// sees it as a line of its own when nothing hides it.
void CheckAppend(const std::string& bytes) {
  dupward::MemEnv env;
  env.WriteFile("F", bytes);
  dupward::LineAppender appender(env, "F");
  appender.AddLine({"ENTRY"});
  appender.Close();
  const std::string after = *env.ReadFile("F");

  size_t position = bytes.size();
  const size_t mark = bytes.find('\x1a', bytes.size() > 128 ? bytes.size() - 128 : 0);
  if (mark != std::string::npos) {
    position = mark;
    while (position > 0 && bytes[position - 1] == '\x1a') --position;
  }
  FUZZ_CHECK(after.compare(0, position, bytes, 0, position) == 0);
  size_t line_end = 0;
  for (size_t length : {size_t{0}, size_t{2}, size_t{3}}) {
    if (after.compare(position, length + 7,
                      std::string("\r\r\n").substr(3 - length) + "ENTRY\r\n") == 0) {
      line_end = length + 1;
    }
  }
  FUZZ_CHECK(line_end != 0);
  const size_t entry_end = position + line_end - 1 + 7;
  FUZZ_CHECK(after.size() == std::max(bytes.size(), entry_end));
  FUZZ_CHECK(
      after.compare(entry_end, std::string::npos, bytes, std::min(entry_end, bytes.size())) == 0);

  const std::string before = bytes.substr(0, position);
  if (before.find('\x1a') != std::string::npos) return;  // hidden from every reader
  const std::vector<RuleLine> old_lines = ReadByTheRules(before);
  const std::vector<RuleLine> new_lines = ReadByTheRules(after.substr(0, entry_end));
  FUZZ_CHECK(new_lines.size() == old_lines.size() + 1);
  FUZZ_CHECK(new_lines.back().text == "ENTRY");
  for (size_t i = 0; i < old_lines.size(); ++i) {
    FUZZ_CHECK(new_lines[i].text.starts_with(old_lines[i].text));
    if (i + 1 < old_lines.size()) FUZZ_CHECK(new_lines[i] == old_lines[i]);
  }
  // Nothing is written in front when the text already ended a line.
  const std::vector<RuleLine> glued = ReadByTheRules(before + "Z");
  FUZZ_CHECK((line_end == 1) == (glued.back().text == "Z"));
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
  std::vector<RuleLine> lines;
  while (!reader.AtEnd()) {
    RuleLine line;
    line.text = reader.ReadLine();
    line.joined = reader.LastLineJoined();
    lines.push_back(line);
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
  if (bytes.size() < 40000) CheckAppend(bytes);
  return 0;
}
