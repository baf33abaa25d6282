// dupward --forget on a fuzzed DUPWARD.DAT.  The input is the number, a 0xFF
// byte, an options byte (which operation fails, and how much of a failing
// write lands), and the file.  Whatever the bytes, the file afterwards is
// the old one exactly, or reads as the old lines without the matching ones
// with every byte from the first Ctrl-Z on kept; DUPWARD.BAK then holds the
// old file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "fuzz_check.h"
#include "platform/failure.h"
#include "sysop/records.h"
#include "text_reference.h"

namespace {

using dupward::reference::Line;
using dupward::reference::ReadLines;
using dupward::reference::WithoutEndings;

// The bytes from the first Ctrl-Z on, which no reader sees.
std::string_view Hidden(std::string_view bytes) {
  const size_t mark = bytes.find('\x1a');
  return mark == std::string_view::npos ? std::string_view() : bytes.substr(mark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xff');
  if (split == std::string_view::npos || split + 1 >= input.size()) return 0;
  const std::string number(input.substr(0, split));
  const uint8_t options = static_cast<uint8_t>(input[split + 1]);
  const std::string before(input.substr(split + 2));

  dupward::MemEnv board;
  board.WriteFile("DUPWARD.DAT", before);
  const std::vector<Line> old_lines = ReadLines(before);
  std::vector<Line> kept;
  const std::string upper = dupward::reference::UpperCase(number);
  for (const Line& line : old_lines) {
    if (!dupward::reference::LineHolds(line.text, upper)) kept.push_back(line);
  }

  dupward::FaultInjectionEnv env(board);
  env.fail_at = {options & 0x3f};
  env.failed_write_lands = options >> 6;
  int status = -1;
  try {
    status = dupward::ForgetRecords(env, number);
  } catch (const dupward::Failure&) {
    // Only the report's last line can fail so late.
  }

  const std::string after = board.ReadFile("DUPWARD.DAT").value_or("");
  // Whatever failed, the rewrite was settled before --forget ended.
  FUZZ_CHECK(!board.Exists("DUPWARD.JNL"));
  if (after == before) {
    FUZZ_CHECK(status != 0 || number.empty() || kept.size() == old_lines.size());
    return 0;
  }
  FUZZ_CHECK(!number.empty() && kept.size() < old_lines.size());
  // (A bare CR may end in a LF kept after it now: the lines read the same.)
  FUZZ_CHECK(WithoutEndings(ReadLines(after)) == WithoutEndings(kept));
  FUZZ_CHECK(Hidden(after) == Hidden(before));
  FUZZ_CHECK(board.ReadFile("DUPWARD.BAK") == before);
  return 0;
}
