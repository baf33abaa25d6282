// The findings of dupward --check: "ok", "note" (worth knowing, nothing to
// do) or "FIX" (something a run would trip over, with what to do about it).
// No line is longer than kMostColumns: a finding that says more than fits
// goes on in detail lines, indented under its subject.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace dupward {

inline constexpr size_t kMostColumns = 160;
// What a detail line starts with: the width of the tag column.
inline constexpr std::string_view kDetailIndent = "      ";

// `line` laid out in lines of at most kMostColumns: when it is longer, each
// clause after a "; " starts a detail line of its own, and a clause that is
// still too long is broken at its blanks (or, without one, where it must).
std::vector<std::string> LaidOut(std::string_view line);

// "1 record", "2 records": `n` with the word for one or for many.
std::string Counted(uint64_t n, std::string_view one, std::string_view many);

class CheckReport {
 public:
  explicit CheckReport(Env& env) : env_(env) {}

  // Each prints "<tag> <subject>: <text>" at once, laid out.  Throws Failure
  // when standard output does.
  void Ok(std::string_view subject, std::string_view text) { Line("ok", subject, text); }
  void Note(std::string_view subject, std::string_view text) { Line("note", subject, text); }
  void Fix(std::string_view subject, std::string_view text) {
    ++fixes_;
    Line("FIX", subject, text);
  }
  // Prints `text` laid out, with no tag.
  void Say(std::string_view text);
  // Prints `text` as a detail line (or lines) of what was said last.
  void Detail(std::string_view text);

  // True the first time `topic` is asked about in this report, so that what
  // holds for several files alike (the file system they share) is said once.
  bool FirstTime(const std::string& topic) { return told_.insert(topic).second; }

  size_t fixes() const { return fixes_; }
  Env& env() { return env_; }

 private:
  void Line(std::string_view tag, std::string_view subject, std::string_view text);

  Env& env_;
  size_t fixes_ = 0;
  std::set<std::string> told_;
};

}  // namespace dupward
