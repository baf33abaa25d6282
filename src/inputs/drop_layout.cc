#include "inputs/drop_layout.h"

#include <algorithm>

#include "platform/ascii.h"

namespace dupward {
namespace {

// "COM0" to "COM8", as DOOR.SYS and DORINFO*.DEF name the caller's port
// (COM0 when the caller is at the console).
bool IsPortName(std::string_view text) {
  return text.size() == 4 && UpperCaseAscii(text.substr(0, 3)) == "COM" && text[3] >= '0' &&
         text[3] <= '8';
}

bool IsNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view LastPart(std::string_view name) {
  const size_t folder = name.find_last_of("\\/:");
  return folder == std::string_view::npos ? name : name.substr(folder + 1);
}

}  // namespace

std::optional<OtherDropLayout> OtherLayoutByName(std::string_view name) {
  const std::string file = UpperCaseAscii(LastPart(name));
  // The drop files of the other BBS programs that doors are written for.
  static constexpr std::string_view kNamed[] = {
      "DOOR.SYS",    "DOOR32.SYS",  "CHAIN.TXT",   "CALLINFO.BBS",
      "PCBOARD.SYS", "SFDOORS.DAT", "DOORFILE.SR", "CURRUSER.BBS",
  };
  for (const std::string_view layout : kNamed) {
    if (file == layout) return OtherDropLayout{layout, "its name"};
  }
  // DORINFO1.DEF for node 1, DORINFOA.DEF for node 10, and so on.
  if (file.starts_with("DORINFO") && file.ends_with(".DEF")) {
    return OtherDropLayout{"DORINFO1.DEF", "its name"};
  }
  return std::nullopt;
}

std::optional<OtherDropLayout> OtherLayoutByLines(std::span<const std::string> lines) {
  if (lines.empty()) return std::nullopt;
  const std::string_view first = lines[0];
  if (first.size() == 5 && first[4] == ':' && IsPortName(first.substr(0, 4))) {
    return OtherDropLayout{"DOOR.SYS", "its line 1, which names a serial port as DOOR.SYS does"};
  }
  if (lines.size() >= 20) return std::nullopt;
  // DORINFO*.DEF: the port on line 4 and "<speed> BAUD,N,8,1" on line 5.
  if (lines.size() >= 5 && IsPortName(lines[3]) && lines[4].find("BAUD") != std::string::npos) {
    return OtherDropLayout{"DORINFO1.DEF",
                           "its lines 4 and 5, which name a serial port and a speed as "
                           "DORINFO1.DEF does"};
  }
  // DOOR32.SYS: eleven lines, the first the kind of connection (0 local,
  // 1 serial, 2 telnet), the second its handle and the third its speed.
  if (lines.size() == 11 && (first == "0" || first == "1" || first == "2") && IsNumber(lines[1]) &&
      IsNumber(lines[2])) {
    return OtherDropLayout{"DOOR32.SYS",
                           "its 11 lines, which begin with a connection type, a handle and a "
                           "speed as DOOR32.SYS does"};
  }
  return std::nullopt;
}

std::string OtherLayoutRefusal(std::string_view name, const OtherDropLayout& other) {
  return std::string(name) + " is a " + std::string(other.layout) + " drop file (known by " +
         other.known_by +
         "), which another kind of BBS writes and DupWard does not read: set the BBS to write "
         "a TRIBBS.SYS drop file for this door and name that file on DUPWARD.CFG line 1";
}

}  // namespace dupward
