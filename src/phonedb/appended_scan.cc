#include "phonedb/appended_scan.h"

#include <string>
#include <vector>

#include "io/dos_text.h"
#include "phonedb/phone_match.h"
#include "platform/ascii.h"

namespace dupward {
namespace {

constexpr size_t kBlock = 64 * 1024;

// A number a line cannot hold, or only in ways the line ends decide, is
// left to the whole search.
bool PlainNumber(std::string_view number) {
  if (number.empty() || number.size() > kMaxLineLength) return false;
  for (const char c : number) {
    if (c == '\r' || c == '\n' || IsDropped(c) || c == kCtrlZ) return false;
  }
  return true;
}

}  // namespace

std::optional<NumberSearch> SearchAppended(File& file, uint64_t from,
                                           std::string_view upper_number) {
  if (!PlainNumber(upper_number)) return std::nullopt;
  // The text before `from` has no Ctrl-Z, so the rules walked back to where
  // its last run of line ends began tell how it ends.
  TextWalk walk(RoleBefore(file, from));
  if (IsInLine(walk.role())) return std::nullopt;
  std::string line;  // upper-cased, kept to kMaxLineLength bytes as a reader keeps it
  std::optional<uint64_t> ctrl_z_at;
  std::vector<char> block(kBlock);
  file.Seek(from);
  for (uint64_t at = from; !ctrl_z_at;) {
    const size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = block[i];
      if (!walk.Take(c)) {
        ctrl_z_at = at + i;
        break;
      }
      if (IsDropped(c)) continue;
      if (IsInLine(walk.role())) {
        if (line.size() < kMaxLineLength) line.push_back(AsciiUpper(c));
      } else if (walk.role() == ByteRole::kLineEnd) {
        if (LineHoldsNumber(line, upper_number)) return std::nullopt;
        line.clear();
      }
    }
    at += got;
  }
  if (LineHoldsNumber(line, upper_number)) return std::nullopt;
  NumberSearch search;
  search.ending = walk.ending();
  search.met_ctrl_z = ctrl_z_at.has_value();
  search.ctrl_z_at = ctrl_z_at;
  return search;
}

}  // namespace dupward
