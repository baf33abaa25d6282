// The part of dupward --check that looks at one name of the board (a file
// DupWard reads or appends to, the command interpreter, a serial device):
// where it maps to, and whatever would stop a run from using it.
#pragma once

#include <string>
#include <string_view>

#include "check/check_report.h"
#include "platform/env.h"

namespace dupward {

// How a run uses a name, for the words of its findings.
struct NameRole {
  // Starts every finding, e.g. "DUPWARD.CFG line 2, joker list".
  std::string subject;
  enum class Use {
    kRead,      // must exist and be read
    kAppended,  // read and written; created when missing
    kProgram,   // started
  } use = Use::kRead;
  // What the console shows when a run cannot use it, e.g. "a lockout shows
  // \"| ERROR LOCATING JOKER.DAT !!!     |\"".
  std::string when_broken;
  // When a missing file is created, e.g. "at the first lockout".
  std::string created_when;
  // Said after every finding that needs fixing, when the general advice
  // ("create the folder") is not the whole of it.
  std::string advice;
  // False for a file the configured mode never touches: what is wrong with
  // it is then only a note.
  bool used = true;
};

// What CheckName found.
struct NameCheck {
  NameInfo info;
  // A run can use the name as the role says.
  bool usable = false;
};

// Reports, under the role's subject, where the DOS name `name` maps (from
// which root, the drive letter dropped) and every reason a run could not
// use it, each with what to do.
NameCheck CheckName(CheckReport& report, std::string_view name, const NameRole& role);

}  // namespace dupward
