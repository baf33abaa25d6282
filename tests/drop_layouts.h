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
  // what the refusal says of that line; or kWhole, and `why` is the whole
  // refusal with {} where the file's name stands.
  int refused_at = 0;
  std::string why;
  // The name DUPWARD.CFG line 1 gives it (in the door's folder).
  std::string file = "TRIBBS.SYS";

  static constexpr int kWhole = -1;

  bool Taken() const { return refused_at == 0; }

  // The refusal as the failure words it, for the drop file `name`.
  std::string Refusal(const std::string& name) const {
    if (refused_at == kWhole) {
      const size_t at = why.find("{}");
      return why.substr(0, at) + name + why.substr(at + 2);
    }
    return "line " + std::to_string(refused_at) + " of " + name + " " + why +
           ", so the BBS's lines cannot be told apart";
  }
};

// `lines` ended CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// `first` and then "FIELD n" up to line `count`.
inline std::string LinesUpTo(std::vector<std::string> first, size_t count) {
  while (first.size() < count) first.push_back("FIELD " + std::to_string(first.size() + 1));
  return CrLfLines(first);
}

// The drop files other BBSes write, as far as their first lines: the port
// on line 1 and the speed on line 2 of a DOOR.SYS (52 lines, the password
// on line 14); DORINFO1.DEF's 13 lines with the port on line 4 and the
// speed on line 5; DOOR32.SYS's 11, beginning with the connection type;
// WWIV's CHAIN.TXT, 31 lines beginning with the user's number and alias.
inline std::string DoorSysBytes() {
  return LinesUpTo({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",
                    "Springfield, IL", "555-1234", "555-1234", kPassword, "30"},
                   52);
}
inline std::string DorinfoBytes() {
  return CrLfLines({"MY BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
                    "Springfield, IL", "1", "30", "60", "-1"});
}
inline std::string Door32SysBytes() {
  return CrLfLines(
      {"2", "1234", "38400", "Mystic 1.12", "17", "JOHN SMITH", "JOHNNY", "30", "60", "1", "1"});
}
inline std::string ChainTxtBytes() { return LinesUpTo({"17", "JOHNNY", "JOHN SMITH", ""}, 31); }

// Caller{}'s drop file with line `number` (from 1) holding `text`.
inline std::string WithLine(int number, const std::string& text) {
  const std::string crlf = DropFileBytes(Caller{});
  size_t at = 0;
  for (int i = 1; i < number; ++i) at = crlf.find("\r\n", at) + 2;
  return crlf.substr(0, at) + text + crlf.substr(crlf.find("\r\n", at));
}

// Caller{}'s drop file with `count` empty lines after line `after`.
inline std::string EmptyLinesAfter(int after, int count) {
  const std::string crlf = DropFileBytes(Caller{});
  size_t at = 0;
  for (int i = 0; i < after; ++i) at = crlf.find("\r\n", at) + 2;
  std::string empty;
  for (int i = 0; i < count; ++i) empty += "\r\n";
  return crlf.substr(0, at) + empty + crlf.substr(at);
}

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

// The refusal of another BBS's file known by `known_by`.
inline std::string OtherBbs(const std::string& layout, const std::string& known_by) {
  return "{} is a " + layout + " drop file (known by " + known_by +
         "), which another kind of BBS writes and DupWard does not read: set the BBS to write "
         "a TRIBBS.SYS drop file for this door and name that file on DUPWARD.CFG line 1";
}

inline std::vector<DropLayout> DropLayouts() {
  const std::string kCrLf = "\r\n";
  const auto ended = [](int odd_line, const std::string& odd, const std::string& usual) {
    return DropLinesEndedBy([=](int number) { return number == odd_line ? odd : usual; });
  };
  const std::string loose_lf = "holds a LF that is not part of a CR LF";
  const std::string bare_cr_after_crlf = "ends in a bare CR where line 1 ends in CR LF";
  const std::string crlf_after_bare_cr = "ends in CR LF where line 1 ends in a bare CR";
  const std::string kEmptyName =
      "line 2 of {}, the caller's name, is empty: no account has none, so the BBS's lines have "
      "moved and the caller's fields would be read from others";
  const std::string kMovedDown =
      "lines 3 and 4 of {} are both empty: the BBS's lines have moved down, and the caller's "
      "fields would be read from others";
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
      // A BBS may keep the password from its doors.
      {"an empty password line", WithLine(3, ""), 0, ""},
      // Empty lines that push the password down onto a field the door uses:
      // the name stays empty, or lines 3 and 4 both are.
      {"an empty name", WithLine(2, ""), DropLayout::kWhole, kEmptyName},
      {"5 empty lines after line 1: the password for the number", EmptyLinesAfter(1, 5),
       DropLayout::kWhole, kEmptyName},
      {"16 empty lines after line 1: the password on line 19", EmptyLinesAfter(1, 16),
       DropLayout::kWhole, kEmptyName},
      {"6 empty lines after line 2: the password for the location", EmptyLinesAfter(2, 6),
       DropLayout::kWhole, kMovedDown},
      {"9 empty lines after line 2: the password for the port", EmptyLinesAfter(2, 9),
       DropLayout::kWhole, kMovedDown},
      // Other BBSes' files, by their names and by their lines.
      {"a DOOR.SYS", DoorSysBytes(), DropLayout::kWhole, OtherBbs("DOOR.SYS", "its name"),
       "DOOR.SYS"},
      {"a DOOR.SYS in small letters", DoorSysBytes(), DropLayout::kWhole,
       OtherBbs("DOOR.SYS", "its name"), "door.sys"},
      {"a DOOR.SYS named TRIBBS.SYS", DoorSysBytes(), DropLayout::kWhole,
       OtherBbs("DOOR.SYS", "its line 1, which names a serial port as DOOR.SYS does")},
      {"a DORINFO1.DEF", DorinfoBytes(), DropLayout::kWhole, OtherBbs("DORINFO1.DEF", "its name"),
       "DORINFO1.DEF"},
      {"a DORINFO1.DEF named TRIBBS.SYS", DorinfoBytes(), DropLayout::kWhole,
       OtherBbs("DORINFO1.DEF",
                "its lines 4 and 5, which name a serial port and a speed as DORINFO1.DEF does")},
      {"a DOOR32.SYS", Door32SysBytes(), DropLayout::kWhole, OtherBbs("DOOR32.SYS", "its name"),
       "DOOR32.SYS"},
      {"a DOOR32.SYS named TRIBBS.SYS", Door32SysBytes(), DropLayout::kWhole,
       OtherBbs("DOOR32.SYS",
                "its 11 lines, which begin with a connection type, a handle and a speed as "
                "DOOR32.SYS does")},
      {"a CHAIN.TXT", ChainTxtBytes(), DropLayout::kWhole, OtherBbs("CHAIN.TXT", "its name"),
       "CHAIN.TXT"},
  };
}

}  // namespace dupward
