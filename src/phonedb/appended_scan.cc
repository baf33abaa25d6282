#include "phonedb/appended_scan.h"

#include <string>
#include <vector>

#include "io/dos_text.h"
#include "io/read_at.h"
#include "phonedb/phone_match.h"
#include "platform/ascii.h"

namespace dupward {
namespace {

// How far back from the place the search starts at it looks for where the
// run of line ends before that place begins.
constexpr size_t kLookBack = 4096;
constexpr size_t kBlock = 64 * 1024;

constexpr bool IsLineEndOrDropped(char c) { return c == '\r' || c == '\n' || IsDropped(c); }

// The role of the text's last byte before `from`: the rules walked from the
// last byte before it that is neither CR, LF nor NUL (a byte of a line), or
// from the start.  Nothing when that byte is further back than kLookBack,
// or a Ctrl-Z stands among the bytes read.
std::optional<ByteRole> RoleBefore(File& file, uint64_t from) {
  const uint64_t start = from > kLookBack ? from - kLookBack : 0;
  const std::string before = ReadAt(file, start, static_cast<size_t>(from - start));
  if (before.size() != from - start || before.find(kCtrlZ) != std::string::npos) {
    return std::nullopt;
  }
  size_t run = before.size();
  while (run > 0 && IsLineEndOrDropped(before[run - 1])) --run;
  if (run == 0 && start != 0) return std::nullopt;
  ByteRole role = run == 0 ? kRoleBeforeText : ByteRole::kContent;
  for (size_t i = run; i < before.size(); ++i) {
    if (!IsDropped(before[i])) role = RoleAfter(role, before[i]);
  }
  return role;
}

// A number a line cannot hold, or only in ways the line ends decide, is
// left to the whole search.
bool PlainNumber(std::string_view number) {
  if (number.empty() || number.size() > kMaxLineLength) return false;
  for (const char c : number) {
    if (IsLineEndOrDropped(c) || c == kCtrlZ) return false;
  }
  return true;
}

}  // namespace

std::optional<NumberSearch> SearchAppended(File& file, uint64_t from,
                                           std::string_view upper_number) {
  if (!PlainNumber(upper_number)) return std::nullopt;
  const std::optional<ByteRole> before = RoleBefore(file, from);
  if (!before || IsInLine(*before)) return std::nullopt;
  ByteRole role = *before;
  std::string line;  // upper-cased, kept to kMaxLineLength bytes as a reader keeps it
  std::optional<uint64_t> ctrl_z_at;
  std::vector<char> block(kBlock);
  file.Seek(from);
  for (uint64_t at = from; !ctrl_z_at;) {
    const size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (c == kCtrlZ) {
        ctrl_z_at = at + i;
        break;
      }
      if (IsDropped(c)) continue;
      role = RoleAfter(role, c);
      if (IsInLine(role)) {
        if (line.size() < kMaxLineLength) line.push_back(AsciiUpper(c));
      } else if (role == ByteRole::kLineEnd) {
        if (LineHoldsNumber(line, upper_number)) return std::nullopt;
        line.clear();
      }
    }
    at += got;
  }
  if (LineHoldsNumber(line, upper_number)) return std::nullopt;
  NumberSearch search;
  search.ending = EndingAfter(role);
  search.met_ctrl_z = ctrl_z_at.has_value();
  search.ctrl_z_at = ctrl_z_at;
  return search;
}

}  // namespace dupward
