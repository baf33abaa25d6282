// A board on the real disk for whole-program runs that are interrupted at
// chosen moments: earlier entries in every file, and what the run leaves.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dupward {

// Writes, in the current folder, a board whose caller (run_fixture's Caller)
// is found again (`lockout`, with line 5 Y) or is new, with earlier entries
// in DUPWARD.DAT, JOKER.DAT, CALLERS.LOG and SYSOP.BBS.
void WriteBoardWithEarlierEntries(bool lockout);

// Writes, in the current folder, a lockout board (line 5 Y) whose caller is
// known: DUPWARD.DAT holds kEarlierRecordOfTheNumber and nothing else.
void WriteKnownCallersBoard();

// The four files a run may write, with their clock readings masked; nothing
// for one that is missing.
using BoardFiles = std::map<std::string, std::optional<std::string>>;
BoardFiles SnapshotBoardFiles();

// The lines of the file `log`, which a stand-in interpreter appends each
// command line it is started with to, a line feed after each.
std::vector<std::string> LoggedCommands(const std::string& log = "COMMANDS.LOG");

}  // namespace dupward
