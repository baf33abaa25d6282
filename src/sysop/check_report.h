// The findings of dupward --check, one line each: "ok", "note" (worth
// knowing, nothing to do) or "FIX" (something a run would trip over, with
// what to do about it).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/env.h"

namespace dupward {

class CheckReport {
 public:
  explicit CheckReport(Env& env) : env_(env) {}

  // Each prints "<tag> <subject>: <text>" at once.  Throws Failure when
  // standard output does.
  void Ok(std::string_view subject, std::string_view text) { Line("ok", subject, text); }
  void Note(std::string_view subject, std::string_view text) { Line("note", subject, text); }
  void Fix(std::string_view subject, std::string_view text) {
    ++fixes_;
    Line("FIX", subject, text);
  }

  size_t fixes() const { return fixes_; }
  Env& env() { return env_; }

 private:
  void Line(std::string_view tag, std::string_view subject, std::string_view text);

  Env& env_;
  size_t fixes_ = 0;
};

}  // namespace dupward
