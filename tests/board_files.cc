/*
 * Lays out small boards in the current folder for whole-program tests and reads back what a run
 * left there. The snapshot masks clock readings, so boards written at different times can be
 * compared.
 */
#include "board_files.h"

#include "entries.h"
#include "run_fixture.h"
#include "scratch_dir.h"

namespace dupward {

void WriteBoardWithEarlierEntries(bool lockout) {
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  // The flag changes only this file: the second record makes the caller's number a known one.
  WriteWholeFile("DUPWARD.DAT", std::string("555-0001 ALICE Calling From Here\r\n") +
                                    (lockout ? "555-1234 FIRST Calling From Home\r\n" : ""));
  WriteWholeFile("JOKER.DAT", "OLD JOKER\r\nRECORD 0001\r\n");
  WriteWholeFile("CALLERS.LOG", "*****\r\nFound OLD JOKER Trying Before\r\n");
  WriteWholeFile("SYSOP.BBS", "@CLS@\r\n@X0FFound OLD JOKER\r\n\r\n");
}

void WriteKnownCallersBoard() {
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
}

BoardFiles SnapshotBoardFiles() {
  BoardFiles files;
  for (const char* name : {"DUPWARD.DAT", "JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"}) {
    // A missing file becomes nullopt, which keeps it distinct from an empty one.
    files[name] = FileExists(name) ? std::optional(MaskClock(ReadWholeFile(name))) : std::nullopt;
  }
  return files;
}

std::vector<std::string> LoggedCommands(const std::string& log) {
  std::vector<std::string> lines;
  const std::string bytes = ReadWholeFile(log);
  // "a\nb\n" gives "a" and "b" with no empty entry after the last line feed; an empty file gives
  // no lines.
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace dupward
