// Whole runs' console lines in their colours, as run_fixture's L() gives
// them ("<colour>|<text>"), for the tests that look at a screen.
#pragma once

#include <string>
#include <vector>

#include "run_fixture.h"

namespace dupward::coloured {

// A complete lockout, the credits last.
inline std::vector<std::string> LockedOut() {
  const std::string frame = " " + std::string(34, '-');
  return Concat({
      BannerLines(),
      {L(4, ""), L(4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!"),
       L(4, "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!"), L(4, ""), L(15, frame),
       L(15, "| ADDING NAME TO JOKER.DAT !!!     |"), L(15, "| ADDING TO CALLERS.LOG !!!        |"),
       L(15, "| CREATING SYSOP LOGON SCREEN !!!  |"), L(15, frame + " "),
       L(10, "CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT"), L(10, "")},
      CreditLines(),
  });
}

// `lines` as a screen shows them: trailing blanks are not seen, and an empty
// row has no colour to see, so it is "|".
inline std::vector<std::string> AsShown(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    const size_t bar = line.find('|');
    const size_t last = line.find_last_not_of(' ');
    shown.push_back(last == bar ? std::string("|") : line.substr(0, last + 1));
  }
  return shown;
}

}  // namespace dupward::coloured
