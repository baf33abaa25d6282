// Finding the words of dupward --check's output whatever lines they fell
// on: a long finding is laid out in detail lines at its "; " and blanks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace dupward {

// `text` with its layout undone: every line end, detail indent and "; "
// made one blank.
inline std::string FlatCheckOutput(std::string_view text) {
  std::string flat;
  while (!text.empty()) {
    if (text.starts_with("\n      ")) {
      flat += ' ';
      text.remove_prefix(7);
    } else if (text.starts_with("; ") || text.starts_with("\n")) {
      flat += ' ';
      text.remove_prefix(text.front() == ';' ? 2 : 1);
    } else {
      flat += text.front();
      text.remove_prefix(1);
    }
  }
  return flat;
}

// Expects each of `words` in `output`, laid out or not, and no line of it
// longer than the check's 160 columns.
inline void ExpectCheckSays(const std::string& output, const std::vector<std::string>& words) {
  for (size_t start = 0; start < output.size();) {
    const size_t end = std::min(output.find('\n', start), output.size());
    EXPECT_LE(end - start, 160u) << output.substr(start, end - start);
    start = end + 1;
  }
  const std::string flat = FlatCheckOutput(output);
  for (const std::string& said : words) {
    EXPECT_NE(flat.find(FlatCheckOutput(said)), std::string::npos) << said << "\nin\n" << output;
  }
}

}  // namespace dupward
