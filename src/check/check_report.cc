#include "check/check_report.h"

#include <algorithm>
#include <string>

#include "io/sysop_output.h"

namespace dupward {
namespace {

// Adds `text` to `lines`, the first line starting with `first`, the rest
// with kDetailIndent, each at most kMostColumns long.
void Wrap(std::vector<std::string>& lines, std::string_view first, std::string_view text) {
  std::string start(first);
  while (start.size() + text.size() > kMostColumns) {
    const size_t room = kMostColumns - start.size();
    // After a comma or colon in the second half of the room, or else at
    // the last blank, or else (one word fills the room) where it must.
    size_t cut = std::string_view::npos;
    for (std::string_view mark : {", ", ": "}) {
      const size_t at = text.rfind(mark, room - 1);
      if (at != std::string_view::npos && at > room / 2) {
        cut = cut == std::string_view::npos ? at + 1 : std::max(cut, at + 1);
      }
    }
    if (cut == std::string_view::npos) cut = text.rfind(' ', room);
    size_t skip = 1;
    if (cut == std::string_view::npos || cut == 0) {
      cut = room;
      skip = 0;
    }
    lines.push_back(start + std::string(text.substr(0, cut)));
    text.remove_prefix(cut + skip);
    start = kDetailIndent;
  }
  lines.push_back(start + std::string(text));
}

}  // namespace

std::string Counted(uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::vector<std::string> LaidOut(std::string_view line) {
  std::vector<std::string> lines;
  if (line.size() <= kMostColumns) {
    lines.emplace_back(line);
    return lines;
  }
  const size_t indent = line.starts_with(kDetailIndent) ? kDetailIndent.size() : 0;
  std::string_view first = line.substr(0, indent);
  line.remove_prefix(indent);
  for (;;) {
    const size_t clause_end = line.find("; ");
    Wrap(lines, first, line.substr(0, clause_end));
    if (clause_end == std::string_view::npos) break;
    line.remove_prefix(clause_end + 2);
    first = kDetailIndent;
  }
  return lines;
}

void CheckReport::Say(std::string_view text) {
  for (const std::string& line : LaidOut(text)) dupward::Say(env_, line);
}

void CheckReport::Detail(std::string_view text) {
  Say(std::string(kDetailIndent) + std::string(text));
}

void CheckReport::Line(std::string_view tag, std::string_view subject, std::string_view text) {
  std::string line(tag);
  line.resize(kDetailIndent.size(), ' ');
  line += subject;
  line += ": ";
  line += text;
  Say(line);
}

}  // namespace dupward
