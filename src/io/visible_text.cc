/*
 * Turns raw bytes into text fit to display: marks stand in for bytes that would not show, and
 * short phrases describe blanks at the edges. Visible cuts and quotes around MarkInvisible, while
 * EdgeBlanks finds the runs that Blanks words. No state is kept between calls.
 */
#include "io/visible_text.h"

#include <cstdio>

#include "io/dos_text.h"

namespace dupward {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "a blank", "3 blanks", "a tab", "blanks and tabs".
std::string Blanks(std::string_view run) {
  size_t blanks = 0;
  for (char c : run) blanks += c == ' ';
  // Counted by subtraction, so the run may hold only spaces and tabs.
  const size_t tabs = run.size() - blanks;
  if (tabs == 0) return blanks == 1 ? "a blank" : std::to_string(blanks) + " blanks";
  if (blanks == 0) return tabs == 1 ? "a tab" : std::to_string(tabs) + " tabs";
  return "blanks and tabs";
}

}  // namespace

std::string MarkInvisible(std::string_view text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\r':
        shown += "<CR>";
        continue;
      case '\n':
        shown += "<LF>";
        continue;
      case '\t':
        shown += "<TAB>";
        continue;
      case '\0':
        shown += "<NUL>";
        continue;
      case kCtrlZ:
        shown += "<^Z>";
        continue;
      default:
        break;
    }
    // Compared as unsigned, since a plain char may be negative from 0x80 on.
    if (byte < 0x20 || byte >= 0x7F) {
      // The longest mark, such as <0xFF>, takes six characters and the final NUL.
      char mark[8];
      std::snprintf(mark, sizeof mark, "<0x%02X>", byte);
      shown += mark;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Visible(std::string_view text, size_t limit) {
  std::string shown(1, '"');
  // Cutting before marking never splits a mark, but the result can exceed the limit.
  shown += MarkInvisible(text.substr(0, limit));
  shown += '"';
  if (limit < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

// Without a line feed, find gives npos and the whole line stays. The result views the caller's
// storage.
std::string_view CallerField(std::string_view line) { return line.substr(0, line.find('\n')); }

std::string EdgeBlanks(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  if (begin == text.size()) return text.empty() ? "" : "is only " + Blanks(text);
  // Needs no bounds check: text[begin] is not blank, so the scan stops there at the latest.
  size_t end = text.size();
  while (IsBlank(text[end - 1])) --end;
  std::string description;
  if (begin > 0) description = "begins with " + Blanks(text.substr(0, begin));
  if (end < text.size()) {
    if (!description.empty()) description += " and ";
    description += "ends in " + Blanks(text.substr(end));
  }
  return description;
}

}  // namespace dupward
