// Drop files with their lines ended in every way the door must tell apart:
// as the BBS writes them, and split or joined by stray line ends so that
// the caller's fields move to other lines (the password, line 3, into the
// name or the number).  The door and --check read each one alike.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace dupward {

struct DropLayout {
  const char* what;
  std::string bytes;
  // 0 when the door reads the file; else the line it is refused at, and
  // what the refusal says of that line.
  int refused_at = 0;
  std::string why;

  // The refusal as the failure words it, for the drop file `name`.
  std::string Refusal(const std::string& name) const {
    return "line " + std::to_string(refused_at) + " of " + name + " " + why +
           ", so the BBS's lines cannot be told apart";
  }
};

// Caller{}'s twenty drop-file lines (run_fixture's DropFileBytes), line
// `number` (from 1) ended by what `end` gives for it.
template <typename LineEnd>
std::string DropLinesEndedBy(LineEnd end) {
  const std::string crlf = DropFileBytes(Caller{});
  std::string bytes;
  int number = 1;
  for (size_t at = 0; at < crlf.size(); ++number) {
    const size_t line_end = crlf.find("\r\n", at);
    bytes += crlf.substr(at, line_end - at);
    bytes += end(number);
    at = line_end + 2;
  }
  return bytes;
}

inline std::vector<DropLayout> DropLayouts() {
  const std::string kCrLf = "\r\n";
  const auto ended = [](int odd_line, const std::string& odd, const std::string& usual) {
    return DropLinesEndedBy([=](int number) { return number == odd_line ? odd : usual; });
  };
  const std::string loose_lf = "holds a LF that is not part of a CR LF";
  const std::string bare_cr_after_crlf = "ends in a bare CR where line 1 ends in CR LF";
  const std::string crlf_after_bare_cr = "ends in CR LF where line 1 ends in a bare CR";
  return {
      {"every line ended CR LF", ended(0, "", kCrLf), 0, ""},
      {"every line ended by a bare CR", ended(0, "", "\r"), 0, ""},
      {"a twentieth line without a line end", ended(20, "", kCrLf), 0, ""},
      {"a twentieth line without a line end after bare CRs", ended(20, "", "\r"), 0, ""},
      {"NULs inside the line ends", ended(0, "", std::string("\r\0\n", 3)), 0, ""},
      {"anything after the twentieth line", ended(20, "\r\n\n\rJUNK\r\r\n\nMORE\n\n", kCrLf), 0,
       ""},
      // Five bare CRs end line 1 and four empty lines, and CR LF a fifth:
      // the password would be taken for the telephone number.
      {"line 1 ended by CR CR CR CR CR CR LF", ended(1, "\r\r\r\r\r\r\n", kCrLf), 6,
       crlf_after_bare_cr},
      // Lines 1 and 2 read as one, and CR CR LF at the end makes up the
      // twentieth: the password would be taken for the name.
      {"line 1 ended by a bare LF and line 20 by CR CR LF", DropLinesEndedBy([](int number) {
         return number == 1 ? std::string("\n") : number == 20 ? "\r\r\n" : "\r\n";
       }),
       1, loose_lf},
      {"line 1 ended by a bare LF, a 21st line there", ended(1, "\n", kCrLf) + "LINE 21\r\n", 1,
       loose_lf},
      {"line 2 ended by a bare LF, a 21st line there", ended(2, "\n", kCrLf) + "LINE 21\r\n", 2,
       loose_lf},
      {"CR LF, then bare CRs from line 11",
       DropLinesEndedBy([](int number) { return std::string(number < 11 ? "\r\n" : "\r"); }), 11,
       bare_cr_after_crlf},
      {"line 20 ended by CR CR LF", ended(20, "\r\r\n", kCrLf), 20, bare_cr_after_crlf},
      {"bare CRs, but line 20 ended CR LF", ended(20, "\r\n", "\r"), 20, crlf_after_bare_cr},
  };
}

}  // namespace dupward
